#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rapport.h"

namespace {

TEST(Longueur, CountsBytesBeforeTheFirstNul) {
  EXPECT_EQ(longueur(""), 0);
  EXPECT_EQ(longueur("abc"), 3);
  EXPECT_EQ(longueur(std::string(200, 'x').c_str()), 200);
  EXPECT_EQ(longueur("ab\0cd"), 2);
  EXPECT_EQ(longueur("\xc3\xa9"), 2);
}

// A buffer filled with a marker byte shows what ajouter_ligne touches: the
// text must end where expected, and the byte after its NUL keep the marker.
TEST(AjouterLigne, AppendsAfterTheTextAndLeavesTheRestAlone) {
  constexpr char MARQUE = '#';
  const struct {
    const char* depart;
    std::vector<const char*> lignes;
    const char* attendu;
  } cas[] = {
      {"a;1\n", {"b;2\n"}, "a;1\nb;2\n"},
      {"", {"xy\n"}, "xy\n"},    // starts at the first byte
      {"a;1\n", {""}, "a;1\n"},  // only the NUL is written again
      {"", {"un\n", "deux\n", "trois\n"}, "un\ndeux\ntrois\n"},
  };
  for (const auto& c : cas) {
    char tampon[64];
    std::memset(tampon, MARQUE, sizeof tampon);
    std::memcpy(tampon, c.depart, std::strlen(c.depart) + 1);
    for (const char* ligne : c.lignes) {
      ajouter_ligne(tampon, ligne);
    }
    const std::size_t fin = std::strlen(c.attendu);
    EXPECT_STREQ(tampon, c.attendu) << "from \"" << c.depart << "\"";
    EXPECT_EQ(tampon[fin + 1], MARQUE) << "from \"" << c.depart << "\": byte past the NUL";
  }
}

struct CasEmpreinte {
  const char* texte;
  std::uint64_t attendue;
};

TEST(Empreinte, KnownVectors) {
  const CasEmpreinte cas[] = {
      {"", 0x14650fb0739d0383ULL},
      {"a", 0x44bd8ad473cd9906ULL},
      {"abc", 0xe16801510db89efdULL},
      {"ab", 0x9bac4b00c65ba4ecULL},  // the same bytes in the other order differ
      {"ba", 0x9ba86600c657e9f6ULL},
      {"\xff", 0x44bd24d473ccebb4ULL},      // enters as 255, not sign-extended
      {"\xc3\xa9", 0x99850a00c486b16bULL},  // "é" in UTF-8
      {"abc\0def", 0xe16801510db89efdULL},  // stops at the first NUL
  };
  for (const auto& c : cas) {
    EXPECT_EQ(empreinte(c.texte), c.attendue) << "texte \"" << c.texte << "\"";
  }
}

// The known-length fingerprint reads eight bytes at a time: every length
// around one and two words, with bytes above 127 in each position.
TEST(Empreinte, KnownLengthGivesTheSameValue) {
  std::string texte;
  for (std::size_t n = 0; n <= 25; n++) {
    EXPECT_EQ(empreinte_de(texte.c_str(), n), empreinte(texte.c_str())) << "length " << n;
    texte.push_back(static_cast<char>(n % 3 == 0 ? 0xe9 : 'a' + n));
  }
}

}  // namespace
