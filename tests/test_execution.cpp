// What every driver shares: the query identifiers, the layout of the report,
// the report file and the summary, each checked on its own so that a fault
// is named by the line or the call it breaks.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "execution.h"
#include "rapport.h"

namespace fs = std::filesystem;

namespace {

// Compares the outputs that the drivers share with values fixed in the tests. MiseEnPage fills one
// Resultats from arrays it owns, then sends it through the line callback or the direct writer and
// compares the lines. For the summary, standard output is diverted to a temporary file and read
// back. The EcrireRapport tests change the process's current directory to a fresh one, because the
// report is opened by a relative name. Their failures come from real file-system objects or from
// substitutes for write(2), and the expected result is 0 or the errno value of the first failure.
TEST(ProchainIdentifiant, FirstIdentifiersFromTheSeed) {
  // The second state is above 2^63: a signed shift or remainder would give a
  // negative identifier there.
  const std::int32_t attendus[] = {16374, 28183, 12748, 7734, 24492, 8066, 21967, 14061};
  std::uint64_t etat = GRAINE_REQUETES;
  for (std::size_t k = 0; k < std::size(attendus); k++) {
    EXPECT_EQ(prochain_identifiant(&etat), attendus[k]) << "identifier " << k + 1;
    // The call advances etat in place, so at k == 1 two steps have been taken.
    if (k == 1) {
      EXPECT_EQ(etat, 0xf1cc6efda70427dfULL) << "state after the second step";
    }
  }
}

// Results whose values are all different from one another, and wide enough
// to show a 64-bit value printed as 32 bits, so that a swapped field, a wrong
// index or a wrong format shows in the line it breaks.
class MiseEnPage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::int32_t c = 0; c < NB_CLIENTS; c++) {
      clients_[c] = 1000000 + 7 * std::int64_t{c};
    }
    for (std::int32_t j = 0; j < NB_JOURS; j++) {
      jours_[j] = -2000000 - 3 * std::int64_t{j};
    }
    // The size must be final before r_ takes tries_.data() below, since a later resize could move
    // the records and leave that pointer dangling.
    tries_.resize(NB_TRANSACTIONS);
    for (std::int32_t i = 0; i < NB_TRANSACTIONS; i++) {
      // Amounts start at 3000000000, past the signed 32-bit range, and id, client and jour differ
      // within a record, so printing the wrong one shows.
      tries_[static_cast<std::size_t>(i)] = {50000 + i, 90000 + i, 95000 + i,
                                             3000000000 + std::int64_t{i}};
    }
    r_.nb_clients = 11;
    r_.somme_requetes = -12;
    r_.debut = 13;
    r_.fin = 14;
    r_.meilleure = 15000000000;
    r_.nb_paires = 16;
    r_.nb_facons = 17;
    for (std::int32_t c = 0; c < NB_CATEGORIES; c++) {
      r_.categories[c] = 100 + c;
    }
    // r_ only borrows these arrays. A test can therefore rewrite clients_, jours_ or tries_ in
    // place and lay out again without setting the pointers anew.
    r_.totaux_clients = clients_;
    r_.totaux_jours = jours_;
    r_.tries = tries_.data();
  }

  // The void pointer must be the vector that mettre_en_page_ passes. push_back builds a
  // std::string from the characters, so the line's buffer may be reused after each call.
  static void recueillir(void* lignes, const char* ligne) {
    static_cast<std::vector<std::string>*>(lignes)->push_back(ligne);
  }

  std::vector<std::string> mettre_en_page_() {
    std::vector<std::string> lignes;
    mettre_en_page(r_, recueillir, &lignes);
    return lignes;
  }

  Resultats r_{};
  std::int64_t clients_[NB_CLIENTS]{};
  std::int64_t jours_[NB_JOURS]{};
  std::vector<Transaction> tries_;
};

TEST_F(MiseEnPage, ChosenLinesCarryTheirOwnValues) {
  const std::vector<std::string> lignes = mettre_en_page_();
  // 5 single lines, 12 categories, 2000 clients, 1000 days and 3000 ranks make 6017. The check is
  // fatal because the cases below index up to the last line.
  ASSERT_EQ(lignes.size(), 6017u);
  const struct {
    std::size_t numero;  // from 1, as an editor counts
    const char* attendue;
  } cas[] = {
      {1, "clients distincts;11\n"},
      {2, "somme des requetes;-12\n"},
      {3, "meilleure periode;13;14;15000000000\n"},
      {4, "paires opposees;16\n"},
      {5, "facons de rendre 400;17\n"},
      {6, "categorie;0;100\n"},
      {7, "categorie;1;101\n"},
      {17, "categorie;11;111\n"},
      {18, "client;0;1000000\n"},
      {19, "client;1;1000007\n"},
      {2017, "client;1999;1013993\n"},
      {2018, "jour;0;-2000000\n"},
      {2019, "jour;1;-2000003\n"},
      {3017, "jour;999;-2002997\n"},
      {3018, "rang;0;50000;3000000000\n"},
      {3019, "rang;10;50010;3000000010\n"},
      {6017, "rang;29990;79990;3000029990\n"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(lignes[c.numero - 1], c.attendue) << "report line " << c.numero;
  }
}

TEST_F(MiseEnPage, EverySectionHasItsLineCount) {
  std::map<std::string, int> par_section;
  for (const std::string& ligne : mettre_en_page_()) {
    // Strictly less, which leaves one byte of a TAILLE_LIGNE buffer for the NUL.
    ASSERT_LT(ligne.size(), static_cast<std::size_t>(TAILLE_LIGNE)) << ligne;
    ASSERT_EQ(ligne.back(), '\n') << ligne;
    // The key is the text before the first semicolon. A line without one becomes a key of its own,
    // newline included, and makes the maps differ.
    par_section[ligne.substr(0, ligne.find(';'))]++;
  }
  const std::map<std::string, int> attendu = {
      {"clients distincts", 1}, {"somme des requetes", 1},   {"meilleure periode", 1},
      {"paires opposees", 1},   {"facons de rendre 400", 1}, {"categorie", NB_CATEGORIES},
      {"client", NB_CLIENTS},   {"jour", NB_JOURS},          {"rang", NB_TRANSACTIONS / PAS_RANG}};
  EXPECT_EQ(par_section, attendu);
}

// The text cut after each newline, which each line keeps.
std::vector<std::string> lignes_de(const std::string& texte) {
  std::vector<std::string> lignes;
  for (std::size_t debut = 0; debut < texte.size();) {
    // Without a further newline, find gives npos and min falls back to the last byte, so an
    // unfinished last line is kept. For "a\nb" the cuts are at 2 and 3, giving "a\n" and "b". The
    // loop is entered only on non-empty text, so size() - 1 can't wrap.
    const std::size_t fin = std::min(texte.find('\n', debut), texte.size() - 1) + 1;
    lignes.push_back(texte.substr(debut, fin - debut));
    debut = fin;
  }
  return lignes;
}

// The hand-made path against snprintf's, over every line shape with each
// field in turn at 0, -1 and its type's extremes.
TEST_F(MiseEnPage, TheDirectPathWritesWhatSnprintfWrites) {
  constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
  // Each side of a change in the number of digits, and the extremes.
  const std::int32_t valeurs32[] = {0, -1, 1, 9, -10, 99, -100, 999999999, MIN32, MAX32};
  const std::int64_t valeurs64[] = {0,
                                    -1,
                                    1,
                                    10,
                                    -99,
                                    100,
                                    MIN32,
                                    MAX32,
                                    999999999999,
                                    -1000000000000,
                                    1000000000000000000,
                                    999999999999999999,
                                    MIN64,
                                    MAX64};
  std::vector<char> texte(TAILLE_RAPPORT_MAX);
  // Fourteen rounds, one per 64-bit value, take each field through its whole list; the ten 32-bit
  // values wrap round.
  for (std::size_t tour = 0; tour < std::size(valeurs64); tour++) {
    // The offset k keeps neighbouring fields apart: in round 8, v32(3) reads index (8 + 3) % 10 =
    // 1, which is -1.
    const auto v32 = [&](std::size_t k) { return valeurs32[(tour + k) % std::size(valeurs32)]; };
    const auto v64 = [&](std::size_t k) { return valeurs64[(tour + k) % std::size(valeurs64)]; };
    r_.nb_clients = v32(0);
    r_.somme_requetes = v64(1);
    r_.debut = v32(2);
    r_.fin = v32(3);
    r_.meilleure = v64(4);
    r_.nb_paires = v64(5);
    r_.nb_facons = v64(6);
    for (std::size_t c = 0; c < NB_CATEGORIES; c++) {
      r_.categories[c] = v32(c);
    }
    for (std::size_t c = 0; c < NB_CLIENTS; c++) {
      clients_[c] = v64(c);
    }
    for (std::size_t j = 0; j < NB_JOURS; j++) {
      jours_[j] = v64(j + 3);
    }
    for (std::size_t i = 0; i < tries_.size(); i++) {
      // Only one record in PAS_RANG is printed. Dividing by it moves printed lines one value at a
      // time; with i itself, steps of 10 over ten values would give every rank line the same id.
      tries_[i].id = v32(i / PAS_RANG);
      tries_[i].montant = v64(i / PAS_RANG + 5);
    }
    const std::vector<std::string> attendues = mettre_en_page_();
    const std::size_t longueur = mettre_en_page_directe(r_, texte.data());
    // The buffer is reused between rounds, so a missing NUL would leave older text there.
    ASSERT_EQ(texte[longueur], '\0') << "round " << tour;
    // Built from the returned length rather than up to the first NUL, so a NUL written inside the
    // report would show as a difference.
    const std::vector<std::string> obtenues = lignes_de(std::string(texte.data(), longueur));
    ASSERT_EQ(obtenues.size(), attendues.size()) << "round " << tour;
    for (std::size_t k = 0; k < attendues.size(); k++) {
      ASSERT_EQ(obtenues[k], attendues[k]) << "round " << tour << ", report line " << k + 1;
    }
  }
}

// Standard output, redirected to a file for the length of one call.
std::string sortie_de(const std::function<void()>& appel) {
  // Text already buffered belongs to the real output; unflushed, it would land in the file.
  std::fflush(stdout);
  std::string modele = (fs::temp_directory_path() / "banque-sortie-XXXXXX").string();
  const int fichier = mkstemp(modele.data());
  if (fichier < 0) {
    ADD_FAILURE() << "mkstemp failed";
    return "";
  }
  // This duplicate is the only way back to the original output once dup2 has replaced the
  // descriptor.
  const int sauvegarde = dup(STDOUT_FILENO);
  dup2(fichier, STDOUT_FILENO);
  appel();
  // Must come before the descriptor is restored, or what the call left in the buffer would go to
  // the real output and be missing from the result.
  std::fflush(stdout);
  dup2(sauvegarde, STDOUT_FILENO);
  close(sauvegarde);
  close(fichier);
  std::ifstream f(modele, std::ios::binary);
  std::ostringstream texte;
  texte << f.rdbuf();
  fs::remove(modele);
  return texte.str();
}

TEST_F(MiseEnPage, SummaryPadsTheFingerprintToSixteenDigits) {
  int erreur = -1;
  // 0xab has two hexadecimal digits, so fourteen zeros are expected before it. erreur starts at -1
  // so that 0 can only come from the call.
  const std::string sortie = sortie_de([&] { erreur = imprimer_resume(r_, 0xabULL); });
  EXPECT_EQ(erreur, 0);
  EXPECT_EQ(sortie,
            "Clients distincts   : 11\n"
            "Somme des requêtes  : -12\n"
            "Meilleure période   : jours 13 à 14 (15000000000)\n"
            "Paires opposées     : 16\n"
            "Façons de rendre 400 : 17\n"
            "Empreinte           : 00000000000000ab\n");
}

// Runs each case in a directory of its own, where FICHIER_RAPPORT is what
// the case prepares.
class EcrireRapport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string modele = (fs::temp_directory_path() / "banque-rapport-XXXXXX").string();
    ASSERT_NE(mkdtemp(modele.data()), nullptr);
    dossier_ = modele;
    // Saved before the change of directory, so that TearDown can return there.
    precedent_ = fs::current_path();
    fs::current_path(dossier_);
  }
  void TearDown() override {
    // Leave the directory before deleting it, or the process would be left in one that no longer
    // exists.
    fs::current_path(precedent_);
    fs::remove_all(dossier_);
  }
  fs::path dossier_;
  fs::path precedent_;
};

TEST_F(EcrireRapport, WritesTheTextWithoutItsNul) {
  EXPECT_EQ(ecrire_rapport("a;1\nb;2\n"), 0);
  std::ifstream f(FICHIER_RAPPORT, std::ios::binary);
  std::ostringstream texte;
  texte << f.rdbuf();
  // The text is 8 bytes; a NUL written after it would make the string read back 9 long and
  // unequal.
  EXPECT_EQ(texte.str(), "a;1\nb;2\n");
}

TEST_F(EcrireRapport, ReportsTheFirstFailure) {
  const struct {
    const char* nom;
    const char* preparation;
    int erreur;
  } cas[] = {
      {"cannot open", "mkdir rapport.txt", EISDIR},
      // A short text stays in the stream's buffer: only the close writes it.
      {"fails when closing", "ln -s /dev/full rapport.txt", ENOSPC},
  };
  for (const auto& c : cas) {
    // Clears what the previous case prepared. A missing path is no error, and for a symbolic link
    // only the link goes, not /dev/full.
    fs::remove_all(FICHIER_RAPPORT);
    ASSERT_EQ(std::system(c.preparation), 0) << c.nom;
    EXPECT_EQ(ecrire_rapport("a;1\n"), c.erreur) << c.nom;
  }
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string contenu_du_rapport() {
  std::ifstream f(FICHIER_RAPPORT, std::ios::binary);
  std::ostringstream texte;
  texte << f.rdbuf();
  return texte.str();
}

// A write(2) that fails as the kernel may: the first call interrupted, then
// a few bytes at a time.
int appels_ecriture = 0;
ssize_t ecriture_hachee(int fd, const void* octets, std::size_t taille) {
  // The failed call is counted too, and only the first one fails, so a test must reset the counter
  // before using this function.
  if (appels_ecriture++ == 0) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, octets, std::min<std::size_t>(taille, 3));
}

// Returns 0 without setting errno: neither an error nor progress, so a caller that merely retried
// the remainder would never finish.
ssize_t ecriture_bloquee(int /*fd*/, const void* /*octets*/, std::size_t /*taille*/) {
  return 0;
}

TEST_F(EcrireRapport, OneWriteGoesOnAfterShortWritesAndInterruptions) {
  const std::string texte = "a;1\nb;22\nc;333\n";
  appels_ecriture = 0;
  EXPECT_EQ(ecrire_rapport_d_un_coup(texte.data(), texte.size(), ecriture_hachee), 0);
  EXPECT_EQ(contenu_du_rapport(), texte);
  // The text is 4 + 5 + 6 = 15 bytes, hence five writes of 3. The exact count also rules out an
  // extra call once everything is written.
  EXPECT_EQ(appels_ecriture, 1 + 5) << "one interrupted call, then 15 bytes 3 at a time";
}

TEST_F(EcrireRapport, OneWriteReportsTheFirstFailure) {
  const struct {
    const char* nom;
    const char* preparation;
    FonctionEcriture ecrire;
    int erreur;
  } cas[] = {
      {"cannot open", "mkdir rapport.txt", ::write, EISDIR},
      {"full device", "ln -s /dev/full rapport.txt", ::write, ENOSPC},
      {"write that makes no progress", "true", ecriture_bloquee, EIO},
  };
  for (const auto& c : cas) {
    fs::remove_all(FICHIER_RAPPORT);
    // The shell inherits the test's directory, so the object it makes stands where the report will
    // be opened. The command "true" prepares nothing and still returns the 0 required here.
    ASSERT_EQ(std::system(c.preparation), 0) << c.nom;
    EXPECT_EQ(ecrire_rapport_d_un_coup("a;1\n", 4, c.ecrire), c.erreur) << c.nom;
  }
}

}  // namespace
