#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "graphe_appels.h"

namespace {

GrapheAppels lire_fixture() {
  std::ifstream f(BANQUE_DONNEES "/gprof_petit.txt");
  return lire_graphe_gprof(f);
}

TEST(LireGrapheGprof, ReadsEveryFunctionWithItsCallsAndTimes) {
  const GrapheAppels g = lire_fixture();
  EXPECT_DOUBLE_EQ(g.secondes_totales, 0.40);
  ASSERT_EQ(g.fonctions.size(), 4u);

  const struct {
    const char* nom;
    double part_totale, secondes_propres;
    std::int64_t appels, recursifs;
  } attendues[] = {
      {"main", 100.0, 0.00, 0, 0},
      {"chaud", 75.0, 0.30, 1, 41},
      {"tiede", 25.0, 0.10, 10, 0},
      {"froid", 0.0, 0.00, 1000, 0},
  };
  for (const auto& a : attendues) {
    const Fonction* f = trouver(g, a.nom);
    ASSERT_NE(f, nullptr) << a.nom;
    EXPECT_DOUBLE_EQ(f->part_totale, a.part_totale) << a.nom;
    EXPECT_DOUBLE_EQ(f->secondes_propres, a.secondes_propres) << a.nom;
    EXPECT_EQ(f->appels, a.appels) << a.nom;
    EXPECT_EQ(f->appels_recursifs, a.recursifs) << a.nom;
  }
  EXPECT_EQ(trouver(g, "tiede")->nom, "tiede(char const*, int)");
}

TEST(LireGrapheGprof, ReadsOneEdgePerCallerAndCalleeIncludingRecursion) {
  const GrapheAppels g = lire_fixture();
  std::ostringstream aretes;
  for (const Appel& a : g.appels) {
    aretes << a.appelant << "->" << a.appele << ":" << a.nombre << " ";
  }
  EXPECT_EQ(aretes.str(), "1->2:1 1->3:10 2->2:41 2->4:600 3->4:400 ");
}

TEST(LireGrapheGprof, TextWithoutACallGraphGivesAnEmptyGraph) {
  std::istringstream vide("Flat profile:\n\nno time accumulated\n");
  const GrapheAppels g = lire_graphe_gprof(vide);
  EXPECT_TRUE(g.fonctions.empty());
  EXPECT_TRUE(g.appels.empty());
}

// Shared by both converters: gprof prints parameters, perf mostly not, and
// C++ names carry commas, spaces and scopes.
TEST(NomCourt, KeepsTheNameDropsTheParameters) {
  const std::pair<const char*, const char*> cas[] = {
      {"nb_facons_rendre(int, int)", "nb_facons_rendre"},
      {"nb_facons_rendre", "nb_facons_rendre"},
      {"(anonymous namespace)::cmp_montant_id(void const*, void const*)", "cmp_montant_id"},
      {"ns::(anonymous namespace)::f(int)", "ns::f"},
      {"std::vector<long, std::allocator<long> >::_M_realloc_insert(long const&)",
       "std::vector<long, std::allocator<long> >::_M_realloc_insert"},
      {"Compteur::operator()(int) const", "Compteur::operator()"},
      {"Compteur::operator()", "Compteur::operator()"},
      {"operator<<(std::ostream&, int)", "operator<<"},
      {"f(void (*)(int), int)", "f"},
      {"g(int) [clone .cold]", "g"},
      {"[unknown]", "[unknown]"},
      {"main", "main"},
  };
  for (const auto& [nom, court] : cas) {
    EXPECT_EQ(nom_court(nom), court) << nom;
  }
}

TEST(EcrireDot, NodesCarryTimeAndCallsAndTheHottestIsRed) {
  std::ostringstream dot;
  ecrire_dot(lire_fixture(), dot);
  const std::string texte = dot.str();
  EXPECT_EQ(texte.rfind("digraph", 0), 0u);
  EXPECT_NE(texte.find("f2 [label=\"chaud\\n75.0% total, 75.0% self\\n1 call + 41 recursive\", "
                       "fillcolor=\"#ff0000\""),
            std::string::npos)
      << texte;
  EXPECT_NE(texte.find("f4 [label=\"froid\\n0.0% total, 0.0% self\\n1 000 calls\""),
            std::string::npos)
      << texte;
  EXPECT_NE(
      texte.find("f1 [label=\"main\\n100.0% total, 0.0% self\\nnot called by profiled code\""),
      std::string::npos)
      << texte;
  for (const char* arete :
       {"f1 -> f2 [label=\"1\"]", "f1 -> f3 [label=\"10\"]", "f2 -> f2 [label=\"41\"]",
        "f2 -> f4 [label=\"600\"]", "f3 -> f4 [label=\"400\"]"}) {
    EXPECT_NE(texte.find(arete), std::string::npos) << arete;
  }
  EXPECT_EQ(texte.substr(texte.size() - 2), "}\n");
}

}  // namespace
