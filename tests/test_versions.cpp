// Which version of each hot spot the programs built from src/banque.cpp
// call, read from their machine code: each calls the one its build chose
// (versions.h) and no other, from main itself, unoptimised or not.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string AJOUT = "(anonymous namespace)::ajouter_au_rapport(void*, char const*)";

// A hot spot of BANQUE_POINTS_CHAUDS: the function that calls it, and each of
// its versions by name.  The variant is banque_rapide's, where it has one.
struct PointChaud {
  std::string nom;
  std::string appelant;
  std::string naive;
  std::string jumeau;
  std::string variante;
};
const std::vector<PointChaud> POINTS = {
    {"recursion", "main", "nb_facons_rendre", "nb_facons_rendre_rapide", ""},
    {"paires", "main", "nb_paires_opposees", "nb_paires_opposees_rapide",
     "nb_paires_opposees_triees"},
    {"recherche", "main", "rechercher_par_id", "somme_des_requetes_rapide",
     "somme_des_requetes_directe"},
    {"ajout", AJOUT, "ajouter_ligne", "ajouter_ligne_rapide", ""},
    {"periode", "main", "meilleure_periode", "meilleure_periode_rapide", ""},
    {"totaux_clients", "main", "total_par_client", "total_par_client_rapide", ""},
    {"clients_distincts", "main", "nb_clients_distincts", "nb_clients_distincts_rapide",
     "nb_clients_distincts_par_table"},
    {"totaux_jours", "main", "total_par_jour", "total_par_jour_rapide", ""},
    {"tri", "main", "trier_par_montant", "trier_par_montant_rapide", ""},
};

// A program and the version of each hot spot it must call; "" for none, when
// the hot spot's caller is not in the program.
struct Programme {
  std::string chemin;
  std::map<std::string, std::string> version;
};

// `remplaces` by their twins, the others naive or, in banque_essai, the learner's.
Programme construit(const std::string& chemin, const std::set<std::string>& remplaces,
                    bool essai = false) {
  Programme p{chemin, {}};
  for (const PointChaud& h : POINTS) {
    p.version[h.nom] = remplaces.count(h.nom) != 0 ? h.jumeau
                       : essai                     ? "essai::" + h.naive
                                                   : h.naive;
  }
  return p;
}

// banque and banque_prof, banque_essai, banque_rapide, and the truth table's
// programs: banque_aligne, each one-out program and the all-out one.
std::vector<Programme> programmes() {
  std::vector<Programme> liste = {construit(BANQUE_CHEMIN, {}), construit(BANQUE_PROF_CHEMIN, {})};
#ifdef BANQUE_ESSAI_CHEMIN
  liste.push_back(construit(BANQUE_ESSAI_CHEMIN, {}, true));
#endif
  Programme rapide{BANQUE_RAPIDE_CHEMIN, {}};
  for (const PointChaud& h : POINTS) {
    rapide.version[h.nom] = h.variante.empty() ? h.jumeau : h.variante;
  }
  rapide.version["ajout"] = "";  // the lines are written straight into the report
  liste.push_back(rapide);
  std::set<std::string> tous;
  for (const PointChaud& h : POINTS) {
    tous.insert(h.nom);
  }
  std::ifstream tsv(BANQUE_VERITE_TSV);
  std::string ordre, etape, point, chemin;
  std::getline(tsv, ordre);  // the header
  while (std::getline(tsv, ordre, '\t') && std::getline(tsv, etape, '\t') &&
         std::getline(tsv, point, '\t') && std::getline(tsv, chemin)) {
    liste.push_back(construit(chemin, ordre == "tout"   ? tous
                                      : ordre == "hors" ? std::set<std::string>{point}
                                                        : std::set<std::string>{}));
  }
  return liste;
}

// The instructions of each function of `programme`, by demangled name.
std::map<std::string, std::vector<std::string>> desassembler(const std::string& programme) {
  std::map<std::string, std::vector<std::string>> fonctions;
  const std::string commande = "objdump -d -C --no-show-raw-insn '" + programme + "'";
  std::FILE* flux = popen(commande.c_str(), "r");
  if (flux == nullptr) {
    return fonctions;
  }
  const std::regex entete("^[0-9a-f]+ <(.*)>:$");
  std::vector<std::string>* courante = nullptr;
  char tampon[4096];
  while (std::fgets(tampon, sizeof tampon, flux) != nullptr) {
    std::string ligne(tampon);
    if (!ligne.empty() && ligne.back() == '\n') {
      ligne.pop_back();
    }
    std::smatch nom;
    if (std::regex_match(ligne, nom, entete)) {
      courante = &fonctions[nom[1]];
    } else if (courante != nullptr && !ligne.empty()) {
      courante->push_back(ligne);
    }
  }
  pclose(flux);
  return fonctions;
}

// The calls and jumps among `instructions` to the function named `nom`.
int transferts(const std::vector<std::string>& instructions, const std::string& nom) {
  int nombre = 0;
  for (const std::string& ligne : instructions) {
    if ((ligne.find("\tcall") != std::string::npos || ligne.find("\tjmp") != std::string::npos) &&
        ligne.find("<" + nom + "(") != std::string::npos) {
      nombre++;
    }
  }
  return nombre;
}

TEST(Versions, EachProgramCallsTheVersionItIsBuiltWithAndNoOther) {
  if (std::system("command -v objdump >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "objdump (binutils) is missing: apt-get install binutils";
  }
  const std::vector<Programme> liste = programmes();
  ASSERT_GT(liste.size(), 4u) << "no program listed in " << BANQUE_VERITE_TSV;
  for (const Programme& p : liste) {
    auto fonctions = desassembler(p.chemin);
    ASSERT_EQ(fonctions.count("main"), 1u) << "objdump could not read " << p.chemin;
    for (const PointChaud& h : POINTS) {
      const std::string& voulue = p.version.at(h.nom);
      if (voulue.empty()) {
        EXPECT_EQ(fonctions.count(h.appelant), 0u) << p.chemin << " has " << h.appelant;
        continue;
      }
      const std::vector<std::string>& appelant = fonctions[h.appelant];
      EXPECT_GE(transferts(appelant, voulue), 1)
          << p.chemin << ": " << h.appelant << " does not call " << voulue;
      for (const std::string& autre : {h.naive, h.jumeau, h.variante, "essai::" + h.naive}) {
        if (!autre.empty() && autre != voulue) {
          EXPECT_EQ(transferts(appelant, autre), 0)
              << p.chemin << ": " << h.appelant << " calls " << autre << " instead of " << voulue;
        }
      }
    }
  }
}

}  // namespace
