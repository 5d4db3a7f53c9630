#include "execution.h"

#include <fcntl.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "rapport.h"

namespace {

// A failed stdio call does not always set errno (a short write to a full
// device does); EIO stands in so that the message still gives a reason.
int erreur_courante() {
  return errno != 0 ? errno : EIO;
}

// The hand-made formatting: text and numbers copied one after the other,
// each call returning where the next byte goes.
char* texte_fixe(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// "00" to "99": the digits go two at a time, halving the divisions.
constexpr char PAIRES_DE_CHIFFRES[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// How many decimal digits v takes: from its bit width, then one comparison
// with the power of ten that width may or may not reach.
inline int nb_chiffres(std::uint64_t v) {
  constexpr auto PUISSANCES_DE_DIX = [] {
    std::array<std::uint64_t, 20> p{};
    std::uint64_t puissance = 1;
    for (auto& x : p) {
      x = puissance;
      puissance *= 10;  // past 10^19 it wraps, unused
    }
    return p;
  }();
  // 1233 / 4096 is just above log10(2).
  const int approche = (static_cast<int>(std::bit_width(v | 1)) * 1233) >> 12;
  return approche + ((v | 1) >= PUISSANCES_DE_DIX[static_cast<std::size_t>(approche)] ? 1 : 0);
}

// The digits of u, written back from fin, where its last digit ends.
template <typename NonSigne>
inline void chiffres_de(char* fin, NonSigne u) {
  while (u >= 100) {
    const auto deux = static_cast<std::size_t>(u % 100) * 2;
    u /= 100;
    fin -= 2;
    fin[0] = PAIRES_DE_CHIFFRES[deux];
    fin[1] = PAIRES_DE_CHIFFRES[deux + 1];
  }
  if (u >= 10) {
    fin[-2] = PAIRES_DE_CHIFFRES[u * 2];
    fin[-1] = PAIRES_DE_CHIFFRES[u * 2 + 1];
  } else {
    fin[-1] = static_cast<char>('0' + u);
  }
}

// Written from the last digit back, straight into the report: no call, no
// length to work out afterwards.  20 digits and a sign at most.  Values that
// fit in 32 bits, nearly all of them, take the cheaper 32-bit divisions.
template <typename Entier>
inline char* nombre(char* p, Entier v) {
  auto u = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0 - u;
  }
  char* const fin = p + nb_chiffres(u);
  if (u <= UINT32_MAX) {
    chiffres_de(fin, static_cast<std::uint32_t>(u));
  } else {
    chiffres_de(fin, u);
  }
  return fin;
}

}  // namespace

std::int32_t prochain_identifiant(std::uint64_t* etat) {
  *etat = *etat * MULTIPLICATEUR_REQUETES + INCREMENT_REQUETES;
  return identifiant_de_l_etat(*etat);
}

void mettre_en_page(const Resultats& r, AjoutLigne ajouter, void* contexte) {
  char ligne[TAILLE_LIGNE];

  std::snprintf(ligne, TAILLE_LIGNE, "clients distincts;%d\n", r.nb_clients);
  ajouter(contexte, ligne);
  std::snprintf(ligne, TAILLE_LIGNE, "somme des requetes;%" PRId64 "\n", r.somme_requetes);
  ajouter(contexte, ligne);
  std::snprintf(ligne, TAILLE_LIGNE, "meilleure periode;%d;%d;%" PRId64 "\n", r.debut, r.fin,
                r.meilleure);
  ajouter(contexte, ligne);
  std::snprintf(ligne, TAILLE_LIGNE, "paires opposees;%" PRId64 "\n", r.nb_paires);
  ajouter(contexte, ligne);
  std::snprintf(ligne, TAILLE_LIGNE, "facons de rendre %d;%" PRId64 "\n", SOMME_A_RENDRE,
                r.nb_facons);
  ajouter(contexte, ligne);

  for (std::int32_t c = 0; c < NB_CATEGORIES; c++) {
    std::snprintf(ligne, TAILLE_LIGNE, "categorie;%d;%d\n", c, r.categories[c]);
    ajouter(contexte, ligne);
  }
  for (std::int32_t c = 0; c < NB_CLIENTS; c++) {
    std::snprintf(ligne, TAILLE_LIGNE, "client;%d;%" PRId64 "\n", c, r.totaux_clients[c]);
    ajouter(contexte, ligne);
  }
  for (std::int32_t j = 0; j < NB_JOURS; j++) {
    std::snprintf(ligne, TAILLE_LIGNE, "jour;%d;%" PRId64 "\n", j, r.totaux_jours[j]);
    ajouter(contexte, ligne);
  }
  for (std::int32_t i = 0; i < NB_TRANSACTIONS; i += PAS_RANG) {
    std::snprintf(ligne, TAILLE_LIGNE, "rang;%d;%d;%" PRId64 "\n", i, r.tries[i].id,
                  r.tries[i].montant);
    ajouter(contexte, ligne);
  }
}

std::size_t mettre_en_page_directe(const Resultats& r, char* texte) {
  char* p = texte;
  p = nombre(texte_fixe(p, "clients distincts;"), r.nb_clients);
  p = nombre(texte_fixe(p, "\nsomme des requetes;"), r.somme_requetes);
  p = nombre(texte_fixe(p, "\nmeilleure periode;"), r.debut);
  p = nombre(texte_fixe(p, ";"), r.fin);
  p = nombre(texte_fixe(p, ";"), r.meilleure);
  p = nombre(texte_fixe(p, "\npaires opposees;"), r.nb_paires);
  p = nombre(texte_fixe(p, "\nfacons de rendre "), SOMME_A_RENDRE);
  p = nombre(texte_fixe(p, ";"), r.nb_facons);
  *p++ = '\n';

  for (std::int32_t c = 0; c < NB_CATEGORIES; c++) {
    p = nombre(texte_fixe(p, "categorie;"), c);
    p = nombre(texte_fixe(p, ";"), r.categories[c]);
    *p++ = '\n';
  }
  for (std::int32_t c = 0; c < NB_CLIENTS; c++) {
    p = nombre(texte_fixe(p, "client;"), c);
    p = nombre(texte_fixe(p, ";"), r.totaux_clients[c]);
    *p++ = '\n';
  }
  for (std::int32_t j = 0; j < NB_JOURS; j++) {
    p = nombre(texte_fixe(p, "jour;"), j);
    p = nombre(texte_fixe(p, ";"), r.totaux_jours[j]);
    *p++ = '\n';
  }
  for (std::int32_t i = 0; i < NB_TRANSACTIONS; i += PAS_RANG) {
    p = nombre(texte_fixe(p, "rang;"), i);
    p = nombre(texte_fixe(p, ";"), r.tries[i].id);
    p = nombre(texte_fixe(p, ";"), r.tries[i].montant);
    *p++ = '\n';
  }
  *p = '\0';
  return static_cast<std::size_t>(p - texte);
}

int ecrire_rapport_d_un_coup(const char* texte, std::size_t longueur, FonctionEcriture ecrire) {
  const int fd = ::open(FICHIER_RAPPORT, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno;
  }
  int erreur = 0;
  std::size_t ecrits = 0;
  while (ecrits < longueur) {
    const ssize_t n = ecrire(fd, texte + ecrits, longueur - ecrits);
    if (n > 0) {
      ecrits += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // write(2) returns 0 only when it cannot go on; errno says nothing then.
      erreur = n < 0 ? errno : EIO;
      break;
    }
  }
  if (::close(fd) != 0 && erreur == 0) {
    erreur = errno;
  }
  return erreur;
}

// Kept out of line so that a profile shows the writing of the report as a
// call of its own.
[[gnu::noinline]] int ecrire_rapport(const char* texte) {
  errno = 0;
  std::FILE* f = std::fopen(FICHIER_RAPPORT, "w");
  if (f == nullptr) {
    return erreur_courante();
  }
  int erreur = 0;
  errno = 0;
  if (std::fputs(texte, f) == EOF) {
    erreur = erreur_courante();
  }
  errno = 0;
  if (std::fclose(f) == EOF && erreur == 0) {
    erreur = erreur_courante();
  }
  return erreur;
}

int imprimer_resume(const Resultats& r, std::uint64_t empreinte_rapport) {
  errno = 0;
  std::printf("Clients distincts   : %d\n", r.nb_clients);
  std::printf("Somme des requêtes  : %" PRId64 "\n", r.somme_requetes);
  std::printf("Meilleure période   : jours %d à %d (%" PRId64 ")\n", r.debut, r.fin, r.meilleure);
  std::printf("Paires opposées     : %" PRId64 "\n", r.nb_paires);
  std::printf("Façons de rendre %d : %" PRId64 "\n", SOMME_A_RENDRE, r.nb_facons);
  std::printf("Empreinte           : %016" PRIx64 "\n", empreinte_rapport);
  if (std::fflush(stdout) == EOF || std::ferror(stdout) != 0) {
    return erreur_courante();
  }
  return 0;
}

namespace {

// What both ways of writing the report share: the failure reported, then the
// summary printed all the same.  Not forced inline: its lines would then
// stand twice in banque_prof, and gprof's line-by-line profile gives up on a
// program where one line lies in two places.
int annoncer(const Resultats& r, std::uint64_t empreinte_rapport, int erreur_rapport) {
  int statut = 0;
  if (erreur_rapport != 0) {
    signaler(FICHIER_RAPPORT, std::strerror(erreur_rapport));
    statut = 1;
  }
  if (const int erreur = imprimer_resume(r, empreinte_rapport); erreur != 0) {
    signaler("sortie standard", std::strerror(erreur));
    statut = 1;
  }
  return statut;
}

}  // namespace

int publier(const Resultats& r, const char* texte) {
  const int erreur_rapport = ecrire_rapport(texte);
  return annoncer(r, empreinte(texte), erreur_rapport);
}

int publier_d_un_coup(const Resultats& r, const char* texte, std::size_t longueur) {
  const int erreur_rapport = ecrire_rapport_d_un_coup(texte, longueur);
  return annoncer(r, empreinte_de(texte, longueur), erreur_rapport);
}

void signaler(const char* sujet, const char* raison) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, sujet, raison);
}
