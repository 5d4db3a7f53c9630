#include "analyses.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::int32_t PIECES[8] = {1, 2, 5, 10, 20, 50, 100, 200};

// A literal, not std::numeric_limits' min(): without optimisation that is a
// real call, and the analyses call nothing but themselves.
constexpr std::int64_t MONTANT_MIN = INT64_MIN;

// Built from two comparisons rather than a difference, which could overflow.
int cmp_montant_id(const void* a, const void* b) {
  const auto* x = static_cast<const Transaction*>(a);
  const auto* y = static_cast<const Transaction*>(b);
  if (x->montant != y->montant) {
    return static_cast<int>(x->montant > y->montant) - static_cast<int>(x->montant < y->montant);
  }
  return static_cast<int>(x->id > y->id) - static_cast<int>(x->id < y->id);
}

}  // namespace

const Transaction* rechercher_par_id(const Transaction* t, std::int32_t n, std::int32_t id) {
  for (std::int32_t i = 0; i < n; i++) {
    if (t[i].id == id) {
      return &t[i];
    }
  }
  return nullptr;
}

void trier_par_montant(Transaction* t, std::int32_t n) {
  std::qsort(t, static_cast<std::size_t>(n), sizeof(Transaction), cmp_montant_id);
}

std::int32_t nb_clients_distincts(const Transaction* t, std::int32_t n) {
  std::int32_t nb = 0;
  for (std::int32_t i = 0; i < n; i++) {
    bool deja_vu = false;
    for (std::int32_t j = 0; j < i; j++) {
      if (t[j].client == t[i].client) {
        deja_vu = true;
        break;
      }
    }
    if (!deja_vu) {
      nb++;
    }
  }
  return nb;
}

void total_par_client(const Transaction* t, std::int32_t n, std::int64_t* totaux) {
  for (std::int32_t k = 0; k < NB_CLIENTS; k++) {
    totaux[k] = 0;
    for (std::int32_t i = 0; i < n; i++) {
      if (t[i].client == k) {
        totaux[k] += t[i].montant;
      }
    }
  }
}

void total_par_jour(const Transaction* t, std::int32_t n, std::int64_t* totaux) {
  for (std::int32_t k = 0; k < NB_JOURS; k++) {
    totaux[k] = 0;
    for (std::int32_t i = 0; i < n; i++) {
      if (t[i].jour == k) {
        totaux[k] += t[i].montant;
      }
    }
  }
}

std::int64_t meilleure_periode(const std::int64_t* totaux, std::int32_t nb_jours,
                               std::int32_t* debut, std::int32_t* fin) {
  std::int64_t meilleur = totaux[0];
  *debut = 0;
  *fin = 0;
  for (std::int32_t i = 0; i < nb_jours; i++) {
    for (std::int32_t j = i; j < nb_jours; j++) {
      std::int64_t somme = 0;
      for (std::int32_t k = i; k <= j; k++) {
        somme += totaux[k];
      }
      if (somme > meilleur) {
        meilleur = somme;
        *debut = i;
        *fin = j;
      }
    }
  }
  return meilleur;
}

// The sum is taken modulo 2^64, where it cannot overflow.  It is 0 exactly
// when the amounts cancel, or when both are INT64_MIN (their true sum is
// -2^64); an INT64_MIN amount has no partner, so it is left out.
std::int64_t nb_paires_opposees(const Transaction* t, std::int32_t n) {
  std::int64_t nb = 0;
  for (std::int32_t i = 0; i < n; i++) {
    for (std::int32_t j = i + 1; j < n; j++) {
      const std::uint64_t somme =
          static_cast<std::uint64_t>(t[i].montant) + static_cast<std::uint64_t>(t[j].montant);
      if (somme == 0 && t[i].montant != MONTANT_MIN) {
        nb++;
      }
    }
  }
  return nb;
}

// Kept out of line so that every step of the recursion stays a real call that
// a profiler counts, even in the optimised build.
[[gnu::noinline]] std::int64_t nb_facons_rendre(std::int32_t somme, std::int32_t nb_pieces) {
  if (somme == 0) {
    return 1;
  }
  if (somme < 0) {
    return 0;
  }
  if (nb_pieces == 0) {
    return 0;
  }
  const std::int32_t p = PIECES[nb_pieces - 1];
  return nb_facons_rendre(somme - p, nb_pieces) + nb_facons_rendre(somme, nb_pieces - 1);
}

std::int32_t valeur_piece(std::int32_t rang) {
  return PIECES[rang];
}

std::int32_t categorie(const Transaction* t) {
  if (t->montant < 0) {
    if (t->montant < -20000) {
      const std::int32_t r = t->jour % 7;
      if (r == 5) {
        return 1;
      }
      if (r == 6) {
        return 1;
      }
      return 2;
    }
    if (t->montant < -5000) {
      return 3;
    }
    return t->client % 10 == 0 ? 4 : 5;
  }
  if (t->montant == 0) {
    return 0;
  }
  if (t->montant > 30000) {
    if (t->client % 10 != 0) {
      return 7;
    }
    return t->jour % 7 > 4 ? 7 : 6;
  }
  if (t->montant > 10000) {
    return 8;
  }
  if (t->montant > 1000) {
    return t->jour % 30 == 0 ? 9 : 10;
  }
  return 11;
}
