// Runs the naive program built with --coverage and checks gcov's count of
// the lines that the analyses' loop nests fix: each must be the count that
// the loops imply for the run's data set, computed here from that data set.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "analyses.h"
#include "execution.h"
#include "transactions.h"

namespace fs = std::filesystem;

namespace {

// gcov's count of every line of `source`, keyed by the line's text without
// its indentation; lines that occur twice are dropped.
std::map<std::string, std::int64_t> comptes_par_texte(const fs::path& dossier,
                                                      const std::string& source) {
  std::map<std::string, std::int64_t> comptes;
  std::map<std::string, int> occurrences;
  const std::string commande = "cd '" + dossier.string() + "' && gcov -t " + source + ".gcda";
  std::FILE* flux = popen(commande.c_str(), "r");
  if (flux == nullptr) {
    return comptes;
  }
  const std::regex ligne_gcov(R"(^\s*(\d+|#####|=====)\*?:\s*\d+:\s*(.*?)\s*$)");
  char tampon[4096];
  while (std::fgets(tampon, sizeof tampon, flux) != nullptr) {
    std::smatch m;
    const std::string ligne(tampon);
    if (std::regex_match(ligne, m, ligne_gcov)) {
      const std::string texte = m[2];
      occurrences[texte]++;
      comptes[texte] = m[1].str()[0] == '#' || m[1].str()[0] == '=' ? 0 : std::stoll(m[1]);
    }
  }
  pclose(flux);
  for (const auto& [texte, n] : occurrences) {
    if (n > 1) {
      comptes.erase(texte);
    }
  }
  return comptes;
}

// Calls the unmemoised recursion makes for (somme, nb_pieces), counted by
// the same recurrence with each subproblem solved once.
std::int64_t appels_recursion(std::int32_t somme, std::int32_t nb_pieces,
                              std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t>& memo) {
  if (somme <= 0 || nb_pieces == 0) {
    return 1;
  }
  const auto cle = std::make_pair(somme, nb_pieces);
  if (const auto it = memo.find(cle); it != memo.end()) {
    return it->second;
  }
  const std::int64_t n = 1 +
                         appels_recursion(somme - valeur_piece(nb_pieces - 1), nb_pieces, memo) +
                         appels_recursion(somme, nb_pieces - 1, memo);
  memo[cle] = n;
  return n;
}

TEST(Couverture, LoopNestLinesRunAsOftenAsTheDataSetImplies) {
  if (std::system("command -v gcov >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gcov is missing (apt-get install gcc)";
  }
  std::string modele = (fs::temp_directory_path() / "banque-couverture-XXXXXX").string();
  ASSERT_NE(mkdtemp(modele.data()), nullptr);
  const fs::path dossier(modele);
  const fs::path objets(BANQUE_COUVERTURE_OBJETS);
  // The counts land in this directory rather than beside the objects, so
  // that no earlier run adds to them.
  int profondeur = 0;
  for (const auto& composant : objets.relative_path()) {
    profondeur += composant.empty() ? 0 : 1;
  }
  const std::string commande = "cd '" + dossier.string() + "' && GCOV_PREFIX='" + dossier.string() +
                               "' GCOV_PREFIX_STRIP=" + std::to_string(profondeur) +
                               " timeout 120 '" BANQUE_COUVERTURE_CHEMIN "' >/dev/null";
  ASSERT_EQ(std::system(commande.c_str()), 0);
  fs::copy_file(objets / "analyses.cpp.gcno", dossier / "analyses.cpp.gcno");
  const auto comptes = comptes_par_texte(dossier, "analyses.cpp");
  fs::remove_all(dossier);

  // The run's data set and queries, drawn as the program draws them.
  Transaction* t = generer_transactions(NB_TRANSACTIONS);
  ASSERT_NE(t, nullptr);
  const std::int64_t n = NB_TRANSACTIONS;
  std::vector<std::int64_t> position(static_cast<std::size_t>(n), n - 1);
  for (std::int32_t i = 0; i < NB_TRANSACTIONS; i++) {
    position[static_cast<std::size_t>(t[i].id)] = i;
  }
  std::free(t);
  std::int64_t comparaisons = 0;
  std::uint64_t etat = GRAINE_REQUETES;
  for (std::int32_t q = 0; q < NB_TRANSACTIONS; q++) {
    comparaisons += position[static_cast<std::size_t>(prochain_identifiant(&etat))] + 1;
  }
  std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> memo;
  const std::int64_t d = NB_JOURS;

  const struct {
    const char* ligne;
    std::int64_t attendu;
    const char* pourquoi;
  } cas[] = {
      {"if (somme == 0 && t[i].montant != MONTANT_MIN) {", n * (n - 1) / 2,
       "the pair test runs once per pair, n(n-1)/2"},
      {"if (t[i].id == id) {", comparaisons,
       "the lookup compares up to the queried id's position, for every query"},
      {"if (somme == 0) {", appels_recursion(SOMME_A_RENDRE, NB_PIECES_RENDUES, memo),
       "the recursion's body runs once per call"},
      {"somme += totaux[k];", d * (d + 1) * (d + 2) / 6,
       "the best period's innermost addition runs D(D+1)(D+2)/6 times"},
  };
  for (const auto& c : cas) {
    const auto it = comptes.find(c.ligne);
    ASSERT_TRUE(it != comptes.end()) << "no single line `" << c.ligne << "` in gcov's analyses.cpp";
    EXPECT_EQ(it->second, c.attendu) << "`" << c.ligne << "`: " << c.pourquoi;
  }
}

}  // namespace
