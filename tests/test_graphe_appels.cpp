/*
 * Checks how a gprof report becomes a graph of functions and calls, how C++ names are shortened,
 * how the graph is written as DOT, and how the built program behaves around those steps. Most
 * tests start from one small report: fixture() loads its text, lire_fixture() parses it, and the
 * fault cases cut or edit that text before parsing it. The program itself is run through a shell
 * in a temporary directory, where its messages, its status and the files it leaves are compared.
 * Expected line numbers, cut positions and figures depend on the report's exact layout, so a
 * change to it means reworking these cases.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "graphe_appels.h"

namespace fs = std::filesystem;

namespace {

// The path is built by joining adjacent literals, so BANQUE_DONNEES must be a string literal. A
// report that cannot be opened gives "".
std::string fixture() {
  std::ifstream f(BANQUE_DONNEES "/gprof_petit.txt");
  return std::string(std::istreambuf_iterator<char>(f), {});
}

GrapheAppels lire_fixture() {
  std::istringstream texte(fixture());
  const LectureGprof lecture = lire_rapport_gprof(texte);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // graph cannot do. The caller goes on with whatever graph came back.
  EXPECT_EQ(lecture.erreur, "");
  return lecture.graphe;
}

TEST(LireGrapheGprof, ReadsEveryFunctionWithItsCallsAndTimes) {
  const GrapheAppels g = lire_fixture();
  EXPECT_DOUBLE_EQ(g.secondes_totales, 0.40);
  ASSERT_EQ(g.fonctions.size(), 4u);

  // The figures agree with each other: self times 0.30 + 0.10 make the 0.40 s total, and chaud's
  // 0.30 is 75% of it. Calls from other functions and recursive calls are kept apart, so chaud has
  // 1 and 41, not 42.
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
    // Fatal because f is dereferenced just below.
    ASSERT_NE(f, nullptr) << a.nom;
    EXPECT_DOUBLE_EQ(f->part_totale, a.part_totale) << a.nom;
    EXPECT_DOUBLE_EQ(f->secondes_propres, a.secondes_propres) << a.nom;
    EXPECT_EQ(f->appels, a.appels) << a.nom;
    EXPECT_EQ(f->appels_recursifs, a.recursifs) << a.nom;
  }
  // The lookup takes the short name, but the function found keeps its full name with parameters.
  EXPECT_EQ(trouver(g, "tiede")->nom, "tiede(char const*, int)");
}

TEST(LireGrapheGprof, ReadsOneEdgePerCallerAndCalleeIncludingRecursion) {
  const GrapheAppels g = lire_fixture();
  std::ostringstream aretes;
  for (const Appel& a : g.appels) {
    aretes << a.appelant << "->" << a.appele << ":" << a.nombre << " ";
  }
  // One string checks the edges, their counts and their order together. The numbers match the
  // functions' own: 600 + 400 are froid's 1000 calls, and the edge 2->2 carries chaud's 41
  // recursive calls.
  EXPECT_EQ(aretes.str(), "1->2:1 1->3:10 2->2:41 2->4:600 3->4:400 ");
}

// Replaces the first occurrence only. Text that is not found fails the test, because the fault a
// case meant to plant would be absent; the text then comes back unchanged, since replace() would
// throw at npos.
std::string remplacer(std::string texte, const std::string& avant, const std::string& apres) {
  const std::size_t p = texte.find(avant);
  EXPECT_NE(p, std::string::npos) << avant;
  return p == std::string::npos ? texte : texte.replace(p, avant.size(), apres);
}

// What a report must hold to be drawn; each fault gives no graph and says
// what is wrong.
TEST(LireRapportGprof, RefusesAReportThatIsNotWhole) {
  const std::string texte = fixture();
  const std::size_t graphe = texte.find("\t\t\tCall graph");
  // The search lands on the last five dashes of the first separator line, and 6 is the length of
  // those dashes plus the newline. The cut therefore falls exactly between two entries.
  const std::size_t fin_premiere_entree = texte.find("-----\n") + 6;
  // The edits keep the number of lines, so the line numbers in the messages are those of the
  // original report. "Cut inside an entry" keeps everything before the line holding 600/1000,
  // which belongs to function [2]. The oversized numbers pass their types' limits: twenty nines
  // exceed 9223372036854775807, and 99999999999 exceeds 2147483647. Renaming [4] to [3] creates
  // the duplicate entry.
  const struct {
    const char* cas;
    std::string texte;
    const char* erreur;
  } cas[] = {
      {"no flat profile", texte.substr(graphe), "no flat profile"},
      {"no call graph", texte.substr(0, graphe), "no call graph"},
      {"call graph without entries", texte.substr(0, texte.find("index % time")), "no call graph"},
      {"cut inside an entry", texte.substr(0, texte.rfind('\n', texte.find("600/1000")) + 1),
       "the call graph stops in the entry of function [2]: the report is cut short"},
      {"cut between entries", texte.substr(0, fin_premiere_entree),
       "the call graph has no entry for function [2]: the report is cut short"},
      {"decimal commas", remplacer(texte, "[2]     75.0", "[2]     75,0"),
       "line 23: a function's entry that cannot be read"},
      {"a count beyond 64 bits", remplacer(texte, "1+41 ", "1+99999999999999999999 "),
       "line 23: a call count too large"},
      {"a callee's count beyond 64 bits", remplacer(texte, "600/1000", "99999999999999999999/1"),
       "line 25: a call count too large"},
      {"an index beyond int", remplacer(texte, "[4]      0.0", "[99999999999]      0.0"),
       "line 33: a number too large"},
      {"an entry twice", remplacer(texte, "[4]      0.0", "[3]      0.0"),
       "line 33: a second entry for function [3]"},
      {"a line too long",
       remplacer(texte, "froid() [4]\n", std::string(GPROF_LIGNE_MAX, 'f') + "() [4]\n"),
       "line 8: longer than 1048576 bytes"},
  };
  for (const auto& c : cas) {
    std::istringstream entree(c.texte);
    const LectureGprof lecture = lire_rapport_gprof(entree);
    EXPECT_EQ(lecture.erreur, c.erreur) << c.cas;
    // A refused report must leave nothing behind, not even the functions read before the fault, so
    // that a partial graph cannot be taken for a whole one.
    EXPECT_TRUE(lecture.graphe.fonctions.empty() && lecture.graphe.appels.empty()) << c.cas;
  }
}

// A name of 100 000 bytes once overflowed the stack of the matcher that read
// the entries.
TEST(LireRapportGprof, ReadsLongNames) {
  const std::string nom(100000, 'n');
  std::string texte = fixture();
  // Five characters are replaced, so the "()" stays and the name still looks like a function. The
  // new name contains no "froid()", which is what ends the loop. At 100 000 bytes it stays under
  // GPROF_LIGNE_MAX, so the limit on line length does not come into play.
  for (std::size_t p; (p = texte.find("froid()")) != std::string::npos;) {
    texte.replace(p, 5, nom);
  }
  std::istringstream entree(texte);
  const LectureGprof lecture = lire_rapport_gprof(entree);
  ASSERT_EQ(lecture.erreur, "");
  EXPECT_NE(trouver(lecture.graphe, nom), nullptr);
}

// Shared by both converters: gprof prints parameters, perf mostly not, and
// C++ names carry commas, spaces and scopes.
TEST(NomCourt, KeepsTheNameDropsTheParameters) {
  // Cutting at the first parenthesis would be wrong: "(anonymous namespace)::" is removed as a
  // scope, and the first pair in "operator()(int)" belongs to the name. Nested parentheses, as in
  // f(void (*)(int), int), go with the parameter list, and so does what follows it, such as const
  // or [clone .cold].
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
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(texte.rfind("digraph", 0), 0u);
  // The doubled backslash puts a backslash and an n in the output, which is DOT's own line break
  // inside a label. The self share is 0.30 s of 0.40 s, hence 75.0%.
  EXPECT_NE(texte.find("f2 [label=\"chaud\\n75.0% total, 75.0% self\\n1 call + 41 recursive\", "
                       "fillcolor=\"#ff0000\""),
            std::string::npos)
      << texte;
  // Thousands are separated by a space in node labels: 1000 calls print as "1 000 calls".
  EXPECT_NE(texte.find("f4 [label=\"froid\\n0.0% total, 0.0% self\\n1 000 calls\""),
            std::string::npos)
      << texte;
  // main has a call count of 0, and the label says so in words instead of printing "0 calls".
  EXPECT_NE(
      texte.find("f1 [label=\"main\\n100.0% total, 0.0% self\\nnot called by profiled code\""),
      std::string::npos)
      << texte;
  // Node names are "f" followed by the function's index in the report, so f2 -> f2 is chaud's
  // recursion.
  for (const char* arete :
       {"f1 -> f2 [label=\"1\"]", "f1 -> f3 [label=\"10\"]", "f2 -> f2 [label=\"41\"]",
        "f2 -> f4 [label=\"600\"]", "f3 -> f4 [label=\"400\"]"}) {
    EXPECT_NE(texte.find(arete), std::string::npos) << arete;
  }
  // The closing brace must be the last thing written; a graph cut short would lack it.
  EXPECT_EQ(texte.substr(texte.size() - 2), "}\n");
}

// A missing file reads as "", so a graph that was deleted also fails the comparison with its
// previous content.
std::string contenu(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void ecrire(const fs::path& chemin, const std::string& texte) {
  std::ofstream(chemin, std::ios::binary) << texte;
}

// The program as a user runs it, in a directory of its own: each bad case
// gives one line on stderr naming the file and the fault, a non-zero exit,
// and leaves the graph file that was there before as it was, with no other
// file beside it.
TEST(GrapheAppelsProgramme, EveryFaultIsOneLineAndNoHalfWrittenGraph) {
  std::string modele = (fs::temp_directory_path() / "graphe-appels-XXXXXX").string();
  // mkdtemp creates the directory and writes its real name over the X's in modele, so dossier can
  // be set only after this call.
  ASSERT_NE(mkdtemp(modele.data()), nullptr);
  const fs::path dossier = modele;
  const std::string texte = fixture();
  ecrire(dossier / "rapport.txt", texte);
  ecrire(dossier / "vide.txt", "");
  ecrire(dossier / "sans_profil_plat.txt", texte.substr(texte.find("\t\t\tCall graph")));
  ecrire(dossier / "sans_graphe.txt", texte.substr(0, texte.find("\t\t\tCall graph")));
  ecrire(dossier / "coupe.txt", texte.substr(0, 1000));
  fs::create_directory(dossier / "un_dossier");
  const std::string ancien = "digraph ancien {}\n";

  const struct {
    const char* arguments;   // after the program, in the directory
    const char* erreur;      // the whole of stderr; "" for a success
    // An ignored signal stays ignored in a program the shell starts. Without the trap, exceeding
    // the limit would kill the program by signal instead of making its write fail with an error it
    // can report.
    const char* avant = "";  // shell commands run first
  } cas[] = {
      {"rapport.txt graphe.dot", ""},
      {"- graphe.dot <rapport.txt", ""},
      {"absent.txt graphe.dot",
       "graphe_appels: absent.txt: cannot open: No such file or directory\n"},
      {"un_dossier graphe.dot", "graphe_appels: un_dossier: cannot read: is a directory\n"},
      {"vide.txt graphe.dot", "graphe_appels: vide.txt: empty\n"},
      {"sans_profil_plat.txt graphe.dot", "graphe_appels: sans_profil_plat.txt: no flat profile\n"},
      {"sans_graphe.txt graphe.dot", "graphe_appels: sans_graphe.txt: no call graph\n"},
      {"- graphe.dot <coupe.txt",
       "graphe_appels: standard input: line 23: the report is cut short\n"},
      {"rapport.txt absent/graphe.dot",
       "graphe_appels: absent/graphe.dot: cannot create: No such file or directory\n"},
      {"rapport.txt /dev/full",
       "graphe_appels: /dev/full: cannot write: No space left on device\n"},
      {"rapport.txt >/dev/full",
       "graphe_appels: standard output: cannot write: No space left on device\n"},
      // A file size limit of 0 makes every write fail, as a full disk does.
      {"rapport.txt graphe.dot", "graphe_appels: graphe.dot: cannot write: File too large\n",
       "ulimit -f 0 && trap '' XFSZ && "},
      {"rapport.txt graphe.dot encore", "usage: graphe_appels [GPROF_REPORT [GRAPH.dot]]\n"},
  };
  for (const auto& c : cas) {
    // Written again before each case, because a success replaces it and the next failure must find
    // the old graph in place.
    ecrire(dossier / "graphe.dot", ancien);
    // stderr comes back through a pipe, which no file size limit stops.
    const std::string commande = "cd '" + dossier.string() + "' && exec 2>&1 && " + c.avant +
                                 "'" GRAPHE_APPELS_CHEMIN "' " + c.arguments;
    FILE* tube = popen(commande.c_str(), "r");
    ASSERT_NE(tube, nullptr);
    std::string erreurs;
    // Reads to the end before pclose, so the program can write all of its output without meeting a
    // closed pipe.
    for (int octet; (octet = std::fgetc(tube)) != EOF;) {
      erreurs += static_cast<char>(octet);
    }
    // A wait status, not an exit code: it is 0 only when the command exited normally with 0, which
    // is all the checks below need.
    const int statut = pclose(tube);
    std::int32_t fichiers = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(dossier)) {
      fichiers++;
    }
    // The seven entries are the five reports, un_dossier and graphe.dot. A temporary file left by
    // the program would make eight, and a deleted graph six.
    EXPECT_EQ(fichiers, 7) << c.arguments << ": a file left behind";
    const std::string graphe = contenu(dossier / "graphe.dot");
    if (std::string(c.erreur).empty()) {
      EXPECT_EQ(statut, 0) << c.arguments;
      // Standard output shares the pipe, so this also requires a success to print nothing there.
      EXPECT_EQ(erreurs, "") << c.arguments;
      // The old graph starts with "digraph ancien", so this prefix shows that it was really
      // replaced.
      EXPECT_EQ(graphe.rfind("digraph profil {", 0), 0u) << c.arguments;
      EXPECT_EQ(graphe.substr(graphe.size() - 2), "}\n") << c.arguments;
    } else {
      EXPECT_NE(statut, 0) << c.arguments;
      // Compares the beginning only, because the usage line may be followed by more text. The
      // other messages are then compared whole, which also rules out a second line.
      EXPECT_EQ(erreurs.substr(0, std::string(c.erreur).size()), c.erreur) << c.arguments;
      if (std::string(c.erreur).rfind("usage", 0) != 0) {
        EXPECT_EQ(erreurs, c.erreur) << c.arguments;
      }
      EXPECT_EQ(graphe, ancien) << c.arguments << ": the previous graph was touched";
    }
  }
  fs::remove_all(dossier);
}

// gprof's "% time" and its granularity line need not share a total: the
// self share is drawn on the scale of the total share, never above it.
TEST(EcrireDot, SelfShareNeverExceedsTotalShare) {
  // seul has 0.33 s of self time out of 1.0 s, which would be 33.0%, above its total share of
  // 30.0%; it must be drawn as 30.0%. parent's 0.30 s is 30.0%, below its total of 60.0%, and must
  // stay as it is.
  GrapheAppels g;
  g.secondes_totales = 1.0;
  // The braces fill Fonction by position, so reordering its fields would change what these numbers
  // mean, possibly without a compile error.
  g.fonctions.push_back({1, "seul", 30.0, 0.33, 0.0, 1, 0});
  g.fonctions.push_back({2, "parent", 60.0, 0.30, 0.30, 1, 0});
  std::ostringstream dot;
  ecrire_dot(g, dot);
  EXPECT_NE(dot.str().find("seul\\n30.0% total, 30.0% self"), std::string::npos) << dot.str();
  EXPECT_NE(dot.str().find("parent\\n60.0% total, 30.0% self"), std::string::npos) << dot.str();
}

}  // namespace
