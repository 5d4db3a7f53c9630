/*
 * Checks the path from a gprof report to a drawn graph: parse the text, look up functions and
 * calls in the result, write dot, then run the built program. Exact numbers come from a small
 * four-function fixture, while larger stored reports are compared with a second, simpler reading
 * made in the test itself. Faults are made by cutting or altering good text, so each expected
 * message rests on one known change. The helpers share no mutable state; the program test works in
 * its own temporary directory and rewrites the old graph before each run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "graphe_appels.h"

namespace fs = std::filesystem;

namespace {

// Adjacent string literals join the data directory macro to the file name. A file that cannot be
// opened yields an empty string here, without a test failure at this point.
std::string fixture() {
  std::ifstream f(BANQUE_DONNEES "/gprof_petit.txt");
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Uses EXPECT because an ASSERT returns without a value and cannot compile in a function that
// returns a graph. After a failure the caller still goes on with whatever graph was returned.
GrapheAppels lire_fixture() {
  std::istringstream texte(fixture());
  const LectureGprof lecture = lire_rapport_gprof(texte);
  EXPECT_EQ(lecture.erreur, "");
  return lecture.graphe;
}

TEST(LireGrapheGprof, ReadsEveryFunctionWithItsCallsAndTimes) {
  const GrapheAppels g = lire_fixture();
  EXPECT_DOUBLE_EQ(g.secondes_totales, 0.40);
  ASSERT_EQ(g.fonctions.size(), 4u);

  // Outside calls and recursive ones are kept apart: the report's "1+41" for chaud must give
  // appels 1 and recursifs 41, not 42. main has no recorded caller, hence 0.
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
    // Stops before the pointer is used, and names the function that was not found.
    ASSERT_NE(f, nullptr) << a.nom;
    EXPECT_DOUBLE_EQ(f->part_totale, a.part_totale) << a.nom;
    EXPECT_DOUBLE_EQ(f->secondes_propres, a.secondes_propres) << a.nom;
    EXPECT_EQ(f->appels, a.appels) << a.nom;
    EXPECT_EQ(f->appels_recursifs, a.recursifs) << a.nom;
  }
  // The lookup works with the short name, while the stored name must keep its parameters.
  EXPECT_EQ(trouver(g, "tiede")->nom, "tiede(char const*, int)");
}

TEST(LireGrapheGprof, ReadsOneEdgePerCallerAndCalleeIncludingRecursion) {
  const GrapheAppels g = lire_fixture();
  std::ostringstream aretes;
  for (const Appel& a : g.appels) {
    aretes << a.appelant << "->" << a.appele << ":" << a.nombre << " ";
  }
  // Comparing one string also fixes the order of the calls and rules out duplicates. The recursion
  // of function 2 appears as an edge to itself, and 600 + 400 adds up to the 1000 calls of froid.
  EXPECT_EQ(aretes.str(), "1->2:1 1->3:10 2->2:41 2->4:600 3->4:400 ");
}

// Changes the first occurrence only. If the pattern is absent the test fails and the text comes
// back unchanged, since replace at npos would throw.
std::string remplacer(std::string texte, const std::string& avant, const std::string& apres) {
  const std::size_t p = texte.find(avant);
  EXPECT_NE(p, std::string::npos) << avant;
  return p == std::string::npos ? texte : texte.replace(p, avant.size(), apres);
}

// What a report must hold to be drawn; each fault gives no graph and says
// what is wrong, and a report is called cut short only when it stops early.
TEST(LireRapportGprof, RefusesAReportThatIsNotWhole) {
  const std::string texte = fixture();
  const std::size_t graphe = texte.find("\t\t\tCall graph");
  // The pattern is five dashes and a newline, 6 bytes, so it matches the end of a longer row of
  // dashes and the cut falls right after that separator line.
  const std::size_t fin_premiere_entree = texte.find("-----\n") + 6;
  // Cuts at a line boundary must name the entry or section reached, while cuts within a line must
  // give its number. For "600/1000" the search goes back to the preceding newline, so function
  // [2]'s entry ends on a whole line. The numeric cases go just past a type's range, such as
  // 99999999999 for an int. The binary case gives its length explicitly because its zero bytes
  // would otherwise end the string.
  const struct {
    const char* cas;
    std::string texte;
    const char* erreur;
  } cas[] = {
      {"no call graph", texte.substr(0, graphe), "no call graph"},
      {"cut before the first entry", texte.substr(0, texte.find("index % time")),
       "the call graph stops before its first entry: the report is cut short"},
      {"cut inside an entry", texte.substr(0, texte.rfind('\n', texte.find("600/1000")) + 1),
       "the call graph stops in the entry of function [2]: the report is cut short"},
      {"cut between entries", texte.substr(0, fin_premiere_entree),
       "the call graph stops after the entry of function [1]: the report is cut short"},
      {"cut before the index", texte.substr(0, texte.find("Index by")),
       "the report stops before the index by function name: the report is cut short"},
      {"cut at the index's heading", texte.substr(0, texte.find("   [2] chaud")),
       "the index by function name stops before its first function: the report is cut short"},
      {"cut inside the index", texte.substr(0, texte.size() - 5),
       "line 38: the report is cut short"},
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
      {"gprof's data file", std::string("gmon\1\0\0\0\0\0\0\0\0\0\0\0\n", 17),
       "not a report but gprof's data file (gmon.out): give gprof's report of it"},
  };
  for (const auto& c : cas) {
    std::istringstream entree(c.texte);
    const LectureGprof lecture = lire_rapport_gprof(entree);
    EXPECT_EQ(lecture.erreur, c.erreur) << c.cas;
    // A refusal must not hand over the part read before the fault, or a caller could draw an
    // incomplete graph.
    EXPECT_TRUE(lecture.graphe.fonctions.empty() && lecture.graphe.appels.empty()) << c.cas;
  }
}

// Binary mode keeps the bytes as stored, which the UTF-16 report needs. A missing file is recorded
// as a failure and gives an empty string.
std::string lire_donnee(const std::string& nom) {
  std::ifstream f(std::string(BANQUE_DONNEES "/gprof/") + nom, std::ios::binary);
  EXPECT_TRUE(f.good()) << nom;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What a report's call graph says, read line by line as a person reads it:
// the index that ends each line, the first count on it, and whether the line
// is a function's own (it starts with its index).
struct Attendu {
  std::map<int, std::int64_t> appels;  // entries: [index] -> calls
  // Functions named in another function's entry but having no entry of their own: index -> name
  // without its cycle suffix.
  std::map<int, std::string> sans_entree;
  // Being a set, it merges a call listed in both the caller's and the callee's entry. If the two
  // counts differ, both stay and the comparison with the graph fails.
  std::set<std::tuple<int, int, std::int64_t>> appels_directs;  // caller, callee, count
  std::map<int, int> cycles;                                    // whole cycle's index -> its number
};

// Works in two passes. The first collects each line as caller, callee, count and name; the second
// sorts out calls and functions without an entry, which can be decided only once all the entries
// are known, as a line may name a function whose entry comes later.
Attendu ce_que_dit_le_rapport(const std::string& texte) {
  Attendu a;
  // The text starts at the newline before the heading, so the two reads that follow drop an empty
  // line and then the heading itself.
  std::istringstream lignes(texte.substr(texte.find("\nindex ")));
  std::string ligne;
  std::getline(lignes, ligne);
  std::getline(lignes, ligne);
  // Caller lines stand above the function's own line, so their callee is unknown when they are
  // read. They wait here until that line gives its index.
  std::vector<std::pair<int, std::int64_t>> avant;  // caller lines of the entry being read
  std::vector<std::tuple<int, std::int64_t, std::string>> apres;
  // Zero means the entry's own line has not been seen yet. It tells caller lines, above it, from
  // callee lines, below it.
  int courante = 0;
  std::set<int> entrees;
  std::vector<std::tuple<int, int, std::int64_t, std::string>> lues;
  while (std::getline(lignes, ligne) && !ligne.starts_with("Index by") &&
         !ligne.starts_with("\f")) {
    if (ligne.starts_with("-----")) {
      // Both must be reset at a separator, or the next entry's callers would be taken for callees
      // of the previous function.
      courante = 0;
      avant.clear();
      continue;
    }
    std::istringstream mots(ligne);
    std::vector<std::string> m{std::istream_iterator<std::string>(mots), {}};
    // Lines that do not end in an index carry no call, for example "<spontaneous>". The index may
    // be in square brackets or in parentheses.
    if (m.size() < 2 || (m.back()[0] != '[' && m.back()[0] != '(')) {
      continue;
    }
    // Dropping the bracket is enough: stoi stops at the closing one, so "[12]" gives 12.
    const int index = std::stoi(m.back().substr(1));
    std::int64_t nombre = 0;
    std::size_t premier_mot = 0;
    // Finds the first word that starts with a digit and has no decimal point, which passes over
    // times and percentages. On a function's own line the leading index is skipped first. stoll
    // stops at the first non-digit, so "600/1000" gives 600 and "1+41" gives 1.
    for (std::size_t i = ligne.starts_with("[") ? 1 : 0; i + 1 < m.size(); i++) {
      if (std::isdigit(static_cast<unsigned char>(m[i][0])) != 0 &&
          m[i].find('.') == std::string::npos) {
        nombre = std::stoll(m[i]);
        premier_mot = i + 1;
        break;
      }
    }
    std::string nom;
    // The name is what lies between the count and the final index, and it may contain spaces.
    for (std::size_t i = premier_mot; i + 1 < m.size(); i++) {
      nom += (nom.empty() ? "" : " ") + m[i];
    }
    if (ligne.starts_with("[")) {
      courante = index;
      entrees.insert(index);
      a.appels[index] = premier_mot == 0 ? 0 : nombre;
      if (ligne.find(" as a whole> [") != std::string::npos) {
        // "<cycle " is 7 characters long, so the number starts right after it: "<cycle 1 as a
        // whole>" gives 1.
        a.cycles[index] = std::stoi(ligne.substr(ligne.find("<cycle ") + 7));
      }
      // The callee is now known, so the waiting callers become calls. Their names were already
      // recorded with the caller lines, hence the empty string.
      for (const auto& [appelant, n] : avant) {
        lues.emplace_back(appelant, index, n, "");
      }
    } else if (courante == 0) {
      avant.emplace_back(index, nombre);
      // Callee 0 marks a record kept for its name only; the second pass makes no call of it.
      lues.emplace_back(index, 0, 0, nom);
    } else {
      lues.emplace_back(courante, index, nombre, nom);
    }
  }
  for (const auto& [appelant, appele, n, nom] : lues) {
    // Lines under a whole cycle list its members, not calls it makes, so they are left out of the
    // expected calls.
    if (appele != 0 && a.cycles.count(appelant) == 0) {
      a.appels_directs.emplace(appelant, appele, n);
    }
    // The function the line names: the caller on a line above the entry's own, the callee on one
    // below.
    const int nomme = appele == 0 ? appelant : appele;
    if (!nom.empty() && entrees.count(nomme) == 0) {
      // The suffix is cut so that "ping <cycle 1>" is compared as "ping". The first name seen for
      // an index is kept.
      a.sans_entree.emplace(nomme, nom.substr(0, nom.find(" <cycle")));
    }
  }
  return a;
}

// Returns a pointer into the graph, valid only while that graph lives unchanged, or nullptr when
// no function has the index.
const Fonction* par_index(const GrapheAppels& g, int index) {
  for (const Fonction& f : g.fonctions) {
    if (f.index == index) {
      return &f;
    }
  }
  return nullptr;
}

// Draws the dot text with Graphviz; returns its SVG, or "" when dot fails.
std::string svg_de(const std::string& dot, const std::string& nom) {
  const fs::path chemin = fs::temp_directory_path() / ("graphe-appels-" + nom + ".dot");
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before dot starts.
  std::ofstream(chemin) << dot;
  FILE* tube = popen(("dot -Tsvg '" + chemin.string() + "' 2>&1").c_str(), "r");
  std::string svg;
  // The byte is held in an int so that EOF stays distinct from the byte 0xFF. Reading to the end
  // before pclose lets dot finish writing to the pipe.
  for (int octet; tube != nullptr && (octet = std::fgetc(tube)) != EOF;) {
    svg += static_cast<char>(octet);
  }
  const int statut = tube == nullptr ? -1 : pclose(tube);
  fs::remove(chemin);
  return statut == 0 ? svg : "";
}

std::size_t occurrences(const std::string& texte, const std::string& motif) {
  std::size_t n = 0;
  // Moving on by one character counts overlapping matches too; the patterns used here cannot
  // overlap.
  for (std::size_t p = texte.find(motif); p != std::string::npos; p = texte.find(motif, p + 1)) {
    n++;
  }
  return n;
}

// Reports of cycle.c and statique.c, written by gprof here (refaire.sh): the
// graph holds what each says, its whole cycle is joined to the rest, and
// Graphviz draws it.
TEST(RapportsReels, TheGraphHoldsWhatTheReportSays) {
  // Without Graphviz only the drawing is left out. The reading checks still run for all the
  // reports, and the test is marked skipped at its end.
  const bool dot_present = std::system("dot -V >/dev/null 2>&1") == 0;
  for (const char* nom : {"cycle-b.txt", "cycle-b-q.txt", "cycle-b-z.txt", "cycle-b-T.txt",
                          "cycle.txt", "statique-b.txt", "statique-b-c.txt", "statique-c.txt"}) {
    SCOPED_TRACE(nom);
    const std::string texte = lire_donnee(nom);
    std::istringstream entree(texte);
    const LectureGprof lecture = lire_rapport_gprof(entree);
    ASSERT_EQ(lecture.erreur, "");
    const GrapheAppels& g = lecture.graphe;
    const Attendu attendu = ce_que_dit_le_rapport(texte);

    // Equal totals rule out functions the report does not name; the two loops below check that the
    // expected ones are there.
    EXPECT_EQ(g.fonctions.size(), attendu.appels.size() + attendu.sans_entree.size());
    for (const auto& [index, appels] : attendu.appels) {
      const Fonction* f = par_index(g, index);
      ASSERT_NE(f, nullptr) << "[" << index << "]";
      EXPECT_EQ(f->appels, appels) << f->nom;
      EXPECT_EQ(f->sorte, attendu.cycles.count(index) ? Sorte::cycle_entier : Sorte::entree)
          << f->nom;
    }
    for (const auto& [index, nom_vu] : attendu.sans_entree) {
      const Fonction* f = par_index(g, index);
      ASSERT_NE(f, nullptr) << nom_vu << " [" << index << "]";
      EXPECT_EQ(f->sorte, Sorte::sans_entree) << nom_vu;
      EXPECT_EQ(f->nom, nom_vu);
    }

    std::set<std::tuple<int, int, std::int64_t>> directs;
    // Indexes found at either end of a call, used below to find functions that stand alone.
    std::set<int> joints;
    for (const Appel& a : g.appels) {
      joints.insert(a.appelant);
      joints.insert(a.appele);
      const bool du_cycle = attendu.cycles.count(a.appelant) != 0;
      EXPECT_EQ(a.membre, du_cycle) << a.appelant << "->" << a.appele;
      // Calls into a whole cycle are not compared one by one here; their sum is checked further
      // down.
      if (!du_cycle && attendu.cycles.count(a.appele) == 0) {
        // The set would hide a repeated call, so the result of the insertion is checked as well.
        EXPECT_TRUE(directs.emplace(a.appelant, a.appele, a.nombre).second)
            << "twice: " << a.appelant << "->" << a.appele;
      }
    }
    EXPECT_EQ(directs, attendu.appels_directs);

    // Into each whole cycle, the calls its functions get from outside it.
    for (const auto& [tout, numero] : attendu.cycles) {
      // Two ways to count the same calls: those drawn to the members from outside the cycle, and
      // those drawn to the cycle as a whole. With main calling ping 60 times, both must give 60,
      // while the 1200 calls between ping and pong count in neither.
      std::int64_t du_dehors = 0;
      std::int64_t vers_le_tout = 0;
      for (const Appel& a : g.appels) {
        const Fonction* appelant = par_index(g, a.appelant);
        const Fonction* appele = par_index(g, a.appele);
        if (!a.membre && appele->cycle == numero && appele->sorte == Sorte::entree &&
            appelant->cycle != numero) {
          du_dehors += a.nombre;
        }
        vers_le_tout += a.appele == tout ? a.nombre : 0;
      }
      EXPECT_EQ(vers_le_tout, par_index(g, tout)->appels);
      EXPECT_EQ(du_dehors, par_index(g, tout)->appels);
    }
    // Only a function gprof shows calling nothing and called by nothing
    // stands alone.
    for (const Fonction& f : g.fonctions) {
      if (joints.count(f.index) == 0) {
        EXPECT_TRUE(f.sorte == Sorte::entree && f.appels == 0 && f.appels_recursifs == 0)
            << f.nom << " floats";
      }
    }

    // The dot text is produced even when Graphviz is absent, so the writer still runs on each
    // report.
    std::ostringstream dot;
    ecrire_dot(g, dot);
    if (dot_present) {
      const std::string svg = svg_de(dot.str(), nom);
      ASSERT_NE(svg, "") << dot.str();
      // Counting the classes in the SVG shows that Graphviz drew as many nodes and edges as the
      // graph holds, none lost or merged.
      EXPECT_EQ(occurrences(svg, "class=\"node\""), g.fonctions.size());
      EXPECT_EQ(occurrences(svg, "class=\"edge\""), g.appels.size());
    }
  }
  if (!dot_present) {
    GTEST_SKIP() << "dot (Graphviz) is not installed: the graphs were read but not drawn";
  }
}

// What the tiny programs do, as their sources say.
TEST(RapportsReels, CyclesAndFunctionsWithoutEntryAsTheProgramsCallThem) {
  auto lire = [](const char* nom) {
    std::istringstream entree(lire_donnee(nom));
    return lire_rapport_gprof(entree).graphe;
  };
  // Gives the first call between two functions looked up by name, or nullptr if either function or
  // the call is absent. The pointer belongs to the graph passed in, which must outlive it.
  auto appel = [](const GrapheAppels& g, const char* de, const char* vers) -> const Appel* {
    const Fonction* a = trouver(g, de);
    const Fonction* b = trouver(g, vers);
    for (const Appel& x : g.appels) {
      if (a != nullptr && b != nullptr && x.appelant == a->index && x.appele == b->index) {
        return &x;
      }
    }
    return nullptr;
  };
  for (const char* nom : {"cycle-b.txt", "cycle-b-q.txt", "cycle-b-T.txt", "cycle.txt"}) {
    SCOPED_TRACE(nom);
    const GrapheAppels g = lire(nom);
    ASSERT_NE(trouver(g, "<cycle 1 as a whole>"), nullptr);
    EXPECT_EQ(trouver(g, "ping")->cycle, 1);
    EXPECT_EQ(trouver(g, "<cycle 1 as a whole>")->appels, 60);
    ASSERT_NE(appel(g, "main", "<cycle 1 as a whole>"), nullptr);
    // The 60 calls from main appear twice in the graph, once to the whole cycle and once to ping,
    // the member it really calls. Adding both would double them.
    EXPECT_EQ(appel(g, "main", "<cycle 1 as a whole>")->nombre, 60);
    EXPECT_TRUE(appel(g, "<cycle 1 as a whole>", "ping")->membre);
    EXPECT_TRUE(appel(g, "<cycle 1 as a whole>", "pong")->membre);
    EXPECT_EQ(appel(g, "ping", "pong")->nombre, 1200);
    EXPECT_EQ(appel(g, "pong", "ping")->nombre, 1200);
    EXPECT_EQ(appel(g, "main", "ping")->nombre, 60);
  }
  for (const char* nom : {"statique-b.txt", "statique-b-c.txt", "statique-c.txt"}) {
    SCOPED_TRACE(nom);
    const GrapheAppels g = lire(nom);
    ASSERT_NE(appel(g, "__libc_start_call_main", "main"), nullptr);
    EXPECT_EQ(trouver(g, "__libc_start_call_main")->sorte, Sorte::sans_entree);
    EXPECT_EQ(appel(g, "main", "compter")->nombre, 20);
  }
  const GrapheAppels statique = lire("statique-b-c.txt");
  for (const char* appele : {"malloc", "free", "printf", "mcount"}) {
    ASSERT_NE(appel(statique, "main", appele), nullptr) << appele;
    // These calls are known only from the static call graph, so they are present with a count of 0
    // and must not be dropped for it.
    EXPECT_EQ(appel(statique, "main", appele)->nombre, 0) << appele;
  }
  EXPECT_EQ(trouver(statique, "mcount")->sorte, Sorte::sans_entree);
}

// The number of the line that holds the text's byte `position`.
std::size_t ligne_de(const std::string& texte, std::size_t position) {
  // Counts the newlines before the position and adds one, so the first line is 1. A position on a
  // newline belongs to the line it ends.
  return 1 + static_cast<std::size_t>(std::count(
                 texte.begin(), texte.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

// Real reports cut where a copy or a full disk cuts them are refused as cut
// short; a report of another gprof, or text in UTF-16, says what it is.
// Each refusal is one line.
TEST(RapportsReels, RefusalsSayWhatTheReportIs) {
  const std::string cycle = lire_donnee("cycle-b.txt");
  const std::string statique = lire_donnee("statique-b-c.txt");
  // The match begins at the newline before the entry, so the line itself starts one byte later.
  // Cutting at +10 keeps 9 bytes of that line and leaves it unfinished.
  const std::size_t entree_4 = cycle.find("\n[4]");
  const struct {
    const char* cas;
    std::string texte;
    std::string erreur;
  } cas[] = {
      {"cut after an entry's function line", cycle.substr(0, cycle.find('\n', entree_4 + 1) + 1),
       "the call graph stops in the entry of function [4]: the report is cut short"},
      {"cut inside a line of an entry", cycle.substr(0, entree_4 + 10),
       "line " + std::to_string(ligne_de(cycle, entree_4 + 1)) + ": the report is cut short"},
      {"the static call graph cut inside an entry", statique.substr(0, statique.find("malloc [")),
       "line " + std::to_string(ligne_de(statique, statique.find("malloc ["))) +
           ": the report is cut short"},
      {"BSD", lire_donnee("bsd.txt"),
       "line 5: not a report of GNU gprof: a call graph in BSD's layout (\"descendents\", "
       "\"called+self\"), as the gprof of BSD, AIX and macOS prints it"},
      {"macOS", lire_donnee("darwin.txt"),
       "line 9: not a report of GNU gprof: a call graph in BSD's layout (\"descendents\", "
       "\"called+self\"), as the gprof of BSD, AIX and macOS prints it"},
      {"UTF-16", lire_donnee("utf16.txt"),
       "not a report of GNU gprof but UTF-16 text: convert it first (iconv -f UTF-16 -t UTF-8)"},
  };
  for (const auto& c : cas) {
    std::istringstream entree(c.texte);
    const LectureGprof lecture = lire_rapport_gprof(entree);
    EXPECT_EQ(lecture.erreur, c.erreur) << c.cas;
    EXPECT_EQ(lecture.erreur.find('\n'), std::string::npos) << c.cas;
    EXPECT_TRUE(lecture.graphe.fonctions.empty()) << c.cas;
  }
}

// A name of 100 000 bytes once overflowed the stack of the matcher that read
// the entries.
TEST(LireRapportGprof, ReadsLongNames) {
  const std::string nom(100000, 'n');
  std::string texte = fixture();
  // Ends because each replacement removes the text searched for. Only the 5 bytes of "froid" are
  // replaced, leaving "()" in place, so the function can be found below by its short name.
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
  // Cutting at the first parenthesis would not do: "operator()" owns its first pair, and
  // "(anonymous namespace)::" is dropped while what follows it stays. For "f(void (*)(int), int)"
  // the cut must come before the outer list, not the last pair.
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
  // chaud spends 0.30 of the 0.40 seconds in itself, which gives the 75.0% self. The doubled
  // backslash expects the two characters \n in the dot text, where Graphviz breaks the line.
  EXPECT_NE(texte.find("f2 [label=\"chaud\\n75.0% total, 75.0% self\\n1 call + 41 recursive\", "
                       "fillcolor=\"#ff0000\""),
            std::string::npos)
      << texte;
  // Thousands are set apart by a space, and the plural is used, unlike the "1 call" above.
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
  // The closing brace as the last line shows that the graph was written to its end.
  EXPECT_EQ(texte.substr(texte.size() - 2), "}\n");
}

std::string contenu(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream closes the file at the end of the statement, so a program started
// afterwards sees all of the text.
void ecrire(const fs::path& chemin, const std::string& texte) {
  std::ofstream(chemin, std::ios::binary) << texte;
}

// The program as a user runs it, in a directory of its own: each bad case
// gives one line on stderr naming the file and the fault, a non-zero exit,
// and leaves the graph file that was there before as it was, with no other
// file beside it.
TEST(GrapheAppelsProgramme, EveryFaultIsOneLineAndNoHalfWrittenGraph) {
  std::string modele = (fs::temp_directory_path() / "graphe-appels-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so it needs a modifiable buffer, and the path
  // is taken from it only afterwards.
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

  // The arguments are pasted into a shell command, so they may hold redirections. A case that
  // redirects standard output to /dev/full still sends its message to the pipe through stderr.
  const struct {
    const char* arguments;   // after the program, in the directory
    const char* erreur;      // the whole of stderr; "" for a success
    const char* avant = "";  // shell commands run first
  } cas[] = {
      {"rapport.txt graphe.dot", ""},
      {"- graphe.dot <rapport.txt", ""},
      {"absent.txt graphe.dot",
       "graphe_appels: absent.txt: cannot open: No such file or directory\n"},
      {"un_dossier graphe.dot", "graphe_appels: un_dossier: cannot read: is a directory\n"},
      {"vide.txt graphe.dot", "graphe_appels: vide.txt: empty\n"},
      {"sans_profil_plat.txt graphe.dot", ""},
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
    // Restored before each case, so a graph written by an earlier success cannot pass for the old
    // one.
    ecrire(dossier / "graphe.dot", ancien);
    // stderr comes back through a pipe, which no file size limit stops.
    const std::string commande = "cd '" + dossier.string() + "' && exec 2>&1 && " + c.avant +
                                 "'" GRAPHE_APPELS_CHEMIN "' " + c.arguments;
    FILE* tube = popen(commande.c_str(), "r");
    ASSERT_NE(tube, nullptr);
    std::string erreurs;
    for (int octet; (octet = std::fgetc(tube)) != EOF;) {
      erreurs += static_cast<char>(octet);
    }
    const int statut = pclose(tube);
    std::int32_t fichiers = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(dossier)) {
      fichiers++;
    }
    // Seven entries: five reports, the subdirectory and graphe.dot. An eighth would be a temporary
    // file the program did not remove.
    EXPECT_EQ(fichiers, 7) << c.arguments << ": a file left behind";
    const std::string graphe = contenu(dossier / "graphe.dot");
    if (std::string(c.erreur).empty()) {
      EXPECT_EQ(statut, 0) << c.arguments;
      EXPECT_EQ(erreurs, "") << c.arguments;
      EXPECT_EQ(graphe.rfind("digraph profil {", 0), 0u) << c.arguments;
      EXPECT_EQ(graphe.substr(graphe.size() - 2), "}\n") << c.arguments;
    } else {
      EXPECT_NE(statut, 0) << c.arguments;
      // The usage case checks only the start, as more text may follow its first line. For the
      // other faults the whole output must match, so a second message fails the test.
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
  GrapheAppels g;
  g.secondes_totales = 1.0;
  // 0.33 of 1.0 seconds would be 33% self, above the 30% total, so 30.0% is expected. The second
  // function has a self share of 30% under a total of 60%, which shows that self is not simply set
  // equal to total.
  g.fonctions.push_back({1, "seul", 30.0, 0.33, 0.0, 1, 0});
  g.fonctions.push_back({2, "parent", 60.0, 0.30, 0.30, 1, 0});
  std::ostringstream dot;
  ecrire_dot(g, dot);
  EXPECT_NE(dot.str().find("seul\\n30.0% total, 30.0% self"), std::string::npos) << dot.str();
  EXPECT_NE(dot.str().find("parent\\n60.0% total, 30.0% self"), std::string::npos) << dot.str();
}

}  // namespace
