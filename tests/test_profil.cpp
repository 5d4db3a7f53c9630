// Profiles one run of banque_prof with gprof and checks that the profile
// tells the truth: the call counts that the loops imply, exactly, and the
// sampled time in the functions that are meant to be slow.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "graphe_appels.h"

namespace fs = std::filesystem;

namespace {

class Profil : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string modele = (fs::temp_directory_path() / "banque-profil-XXXXXX").string();
    ASSERT_NE(mkdtemp(modele.data()), nullptr);
    dossier = new fs::path(modele);
    const std::string commande = "cd '" + modele +
                                 "' && '" BANQUE_PROF_CHEMIN
                                 "' >resume.txt && gprof -b '" BANQUE_PROF_CHEMIN
                                 "' gmon.out >gprof.txt";
    ASSERT_EQ(std::system(commande.c_str()), 0);
    std::ifstream texte(*dossier / "gprof.txt");
    const LectureGprof lecture = lire_rapport_gprof(texte);
    ASSERT_EQ(lecture.erreur, "");
    graphe = new GrapheAppels(lecture.graphe);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dossier);
    delete dossier;
    delete graphe;
  }

  static std::int64_t appels(const std::string& nom) {
    const Fonction* f = trouver(*graphe, nom);
    return f == nullptr ? -1 : f->appels;
  }

  static fs::path* dossier;
  static GrapheAppels* graphe;
};

fs::path* Profil::dossier;
GrapheAppels* Profil::graphe;

// Each function is called exactly as often as the loops imply; an analysis
// calls nothing but itself, so any other callee in the graph (a helper, or a
// library function that became a real call at -O0) is a fault.
TEST_F(Profil, CallCountsAreThoseTheLoopsImply) {
  ASSERT_FALSE(graphe->fonctions.empty());
  const struct {
    const char* nom;
    std::int64_t appels;
    bool analyse;
  } attendus[] = {
      {"rechercher_par_id", 30000, true},
      {"categorie", 30000, true},
      {"ajouter_ligne", 6017, false},
      {"longueur", 6017, false},
      {"alea", 149998, false},
      {"generer_transactions", 1, false},
      {"nb_clients_distincts", 1, true},
      {"total_par_client", 1, true},
      {"total_par_jour", 1, true},
      {"meilleure_periode", 1, true},
      {"nb_paires_opposees", 1, true},
      {"trier_par_montant", 1, true},
      {"nb_facons_rendre", 1, true},
      {"empreinte", 1, false},
  };
  for (const auto& a : attendus) {
    EXPECT_EQ(appels(a.nom), a.appels) << a.nom;
    const Fonction* f = trouver(*graphe, a.nom);
    if (!a.analyse || f == nullptr) {
      continue;
    }
    for (const Appel& appel : graphe->appels) {
      if (appel.appelant == f->index && appel.appele != f->index) {
        const auto appele =
            std::find_if(graphe->fonctions.begin(), graphe->fonctions.end(),
                         [&](const Fonction& g) { return g.index == appel.appele; });
        ADD_FAILURE() << a.nom << " calls "
                      << (appele == graphe->fonctions.end() ? "?" : appele->nom) << " "
                      << appel.nombre << " times; an analysis calls nothing but itself";
      }
    }
  }
}

TEST_F(Profil, TheRecursionCallsItself266723738Times) {
  const Fonction* f = trouver(*graphe, "nb_facons_rendre");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->appels_recursifs, 266723738);
  bool arete_recursive = false;
  for (const Appel& a : graphe->appels) {
    if (a.appelant == f->index && a.appele == f->index) {
      EXPECT_EQ(a.nombre, 266723738);
      arete_recursive = true;
    }
  }
  EXPECT_TRUE(arete_recursive);
}

// Sampling is coarse (one sample every 10 ms), so only a generous share is
// checked, never a time.
TEST_F(Profil, TheNaiveAnalysesHoldNearlyAllTheSampledTime) {
  ASSERT_GT(graphe->secondes_totales, 0.0);
  double chaud = 0;
  for (const char* nom :
       {"nb_paires_opposees", "rechercher_par_id", "nb_facons_rendre", "longueur",
        "meilleure_periode", "nb_clients_distincts", "total_par_client", "total_par_jour"}) {
    const Fonction* f = trouver(*graphe, nom);
    ASSERT_NE(f, nullptr) << nom;
    chaud += f->secondes_propres;
  }
  EXPECT_GE(chaud / graphe->secondes_totales, 0.90);
}

// The line-by-line profile (gprof -l) is what the truth target reads for its
// hot lines.  gprof gives up on it ("somebody miscounted") when one source
// line is compiled into several places of banque_prof, as a function forced
// inline into two callers is.
TEST_F(Profil, TheLineByLineProfileCanBeRead) {
  const std::string commande = "cd '" + dossier->string() +
                               "' && gprof -b -l -p '" BANQUE_PROF_CHEMIN
                               "' gmon.out >lignes.txt 2>erreurs.txt";
  EXPECT_EQ(std::system(commande.c_str()), 0);
  std::ifstream erreurs(*dossier / "erreurs.txt");
  const std::string texte((std::istreambuf_iterator<char>(erreurs)),
                          std::istreambuf_iterator<char>());
  EXPECT_EQ(texte, "") << "gprof -l could not read banque_prof";
  EXPECT_GT(fs::file_size(*dossier / "lignes.txt"), 0u);
}

}  // namespace
