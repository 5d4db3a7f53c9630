#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rapport.h"

namespace {

TEST(Longueur, CountsBytesBeforeTheFirstNul) {
  EXPECT_EQ(longueur(""), 0);
  EXPECT_EQ(longueur("abc"), 3);
  EXPECT_EQ(longueur(std::string(200, 'x').c_str()), 200);
  EXPECT_EQ(longueur("ab\0cd"), 2);
  EXPECT_EQ(longueur("\xc3\xa9"), 2);
}

// A buffer filled with a marker byte shows what ajouter_ligne touches.
class AjouterLigne : public ::testing::Test {
 protected:
  static constexpr char MARQUE = '#';
  void SetUp() override { std::memset(tampon, MARQUE, sizeof tampon); }
  void partir_de(const char* texte) { std::memcpy(tampon, texte, std::strlen(texte) + 1); }
  char tampon[64];
};

TEST_F(AjouterLigne, AppendsAfterTheTextAndLeavesTheRestAlone) {
  partir_de("a;1\n");
  ajouter_ligne(tampon, "b;2\n");
  EXPECT_STREQ(tampon, "a;1\nb;2\n");
  EXPECT_EQ(tampon[9], MARQUE);
}

TEST_F(AjouterLigne, StartsAtTheFirstByteOfAnEmptyText) {
  partir_de("");
  ajouter_ligne(tampon, "xy\n");
  EXPECT_STREQ(tampon, "xy\n");
  EXPECT_EQ(tampon[4], MARQUE);
}

TEST_F(AjouterLigne, EmptyLineOnlyRewritesTheNul) {
  partir_de("a;1\n");
  ajouter_ligne(tampon, "");
  EXPECT_STREQ(tampon, "a;1\n");
  EXPECT_EQ(tampon[5], MARQUE);
}

TEST_F(AjouterLigne, SuccessiveAppendsBuildTheTextInOrder) {
  partir_de("");
  for (const char* ligne : {"un\n", "deux\n", "trois\n"}) {
    ajouter_ligne(tampon, ligne);
  }
  EXPECT_STREQ(tampon, "un\ndeux\ntrois\n");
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
      {"\xff", 0x44bd24d473ccebb4ULL},      // enters as 255, not sign-extended
      {"\xc3\xa9", 0x99850a00c486b16bULL},  // "é" in UTF-8
      {"abc\0def", 0xe16801510db89efdULL},  // stops at the first NUL
  };
  for (const auto& c : cas) {
    EXPECT_EQ(empreinte(c.texte), c.attendue) << "texte \"" << c.texte << "\"";
  }
}

TEST(Empreinte, DependsOnByteOrder) {
  EXPECT_NE(empreinte("ab"), empreinte("ba"));
}

}  // namespace
