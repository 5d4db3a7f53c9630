/*
 * Reads folded stacks into a tree of named frames, reshapes or compares such trees, and writes
 * them as an SVG flame graph with a script for zoom and search. Reading merges stacks that share
 * their first frames, and each frame's count includes those of its callees. The views leave their
 * input alone and return a new tree, so they can be chained before drawing. Callees stay sorted by
 * name throughout, because lookups, merges and the matching of two profiles use binary search.
 * Comparing several recordings first gathers them into one tree with a count per recording, then
 * gives each frame a confidence interval, which the writer follows in step with the rectangles it
 * draws. Rectangles point into the tree they were laid out from, so that tree must outlive them.
 */
#include "flamme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <string_view>
#include <utility>

namespace {

// Lengths are in the SVG's own units. With a margin on both sides, 1200 - 2 * 10 = 1180 are left
// for the root frame.
constexpr double LARGEUR_IMAGE = 1200;
constexpr double MARGE = 10;
constexpr double HAUTEUR_CADRE = 16;
constexpr double HAUT = 44;  // room for the title
constexpr double TAILLE_POLICE = 12;
// A monospace font of TAILLE_POLICE is about this wide per character.
constexpr double LARGEUR_CARACTERE = 7.3;
// Frames narrower than this are not drawn: they would be invisible anyway,
// and a deep stack would otherwise fill the file with them.
constexpr double LARGEUR_MIN = 0.1;
// Names listed as gone from a differential graph, at most.
constexpr std::size_t LEGENDE_MAX = 24;
// and only those above this share (percent): single samples are noise.
constexpr double PART_LEGENDE = 0.5;

// Zoom, search and the details line.  Each frame is a <g class="f"> with its
// samples (data-n), depth (data-d) and maybe the mark of its name (data-m),
// a <title> that starts with its name, a <rect> and maybe a <text>, callers
// before their callees.
constexpr const char* SCRIPT = R"js(
(function () {
  'use strict';
  var svg = document.documentElement;
  var MARGE = +svg.getAttribute('data-marge');
  var LARGEUR = +svg.getAttribute('data-largeur');
  var CARACTERE = +svg.getAttribute('data-caractere');
  var details = document.getElementById('details');
  var reset = document.getElementById('reset');
  var chercher = document.getElementById('chercher');
  var trouve = document.getElementById('trouve');
  var repos = details.textContent;
  var cadres = [];
  var pile = [];
  var gs = document.querySelectorAll('g.f');
  for (var i = 0; i < gs.length; i++) {
    var g = gs[i];
    var rect = g.querySelector('rect');
    var titre = g.querySelector('title').textContent;
    var c = {i: i, g: g, rect: rect, texte: g.querySelector('text'), titre: titre,
             nom: titre.slice(0, titre.lastIndexOf(' (')), n: +g.getAttribute('data-n'),
             d: +g.getAttribute('data-d'), marque: g.getAttribute('data-m') || '',
             x: +rect.getAttribute('x'),
             l: +rect.getAttribute('width'), y: +rect.getAttribute('y'), parent: null, fin: 0};
    while (pile.length && pile[pile.length - 1].d >= c.d) pile.pop().fin = i;
    c.parent = pile.length ? pile[pile.length - 1] : null;
    pile.push(c);
    cadres.push(c);
  }
  while (pile.length) pile.pop().fin = cadres.length;
  var total = cadres.length ? cadres[0].n : 0;

  function etiquette(nom, largeur, marque) {
    var place = Math.floor((largeur - 6) / CARACTERE);
    if (place >= nom.length) return nom;
    if (marque) return place < marque.length ? '' : nom.slice(0, place - marque.length) + marque;
    return place < 3 ? '' : nom.slice(0, place - 2) + '..';
  }
  function placer(c, x, largeur) {
    c.rect.setAttribute('x', x.toFixed(2));
    c.rect.setAttribute('width', largeur.toFixed(2));
    var texte = etiquette(c.nom, largeur, c.marque);
    if (!c.texte && texte) {
      c.texte = document.createElementNS(svg.namespaceURI, 'text');
      c.texte.setAttribute('y', (c.y + 11.5).toFixed(2));
      c.g.appendChild(c.texte);
    }
    if (c.texte) {
      c.texte.setAttribute('x', (x + 3).toFixed(2));
      c.texte.textContent = texte;
    }
  }
  function montrer(c, oui) {
    if (oui) c.g.removeAttribute('display'); else c.g.setAttribute('display', 'none');
  }
  function zoomer(z) {
    if (z.parent === null) { dezoomer(); return; }
    var echelle = LARGEUR / z.l;
    for (var i = 0; i < cadres.length; i++) {
      var c = cadres[i];
      c.g.classList.remove('ancetre');
      var dessus = i >= z.i && i < z.fin;
      montrer(c, dessus);
      if (dessus) placer(c, MARGE + (c.x - z.x) * echelle, c.l * echelle);
    }
    for (var a = z.parent; a !== null; a = a.parent) {
      montrer(a, true);
      a.g.classList.add('ancetre');
      placer(a, MARGE, LARGEUR);
    }
    repos = 'Zoomed on ' + z.nom + '; Reset zoom or Escape for the whole graph';
    details.textContent = repos;
    reset.removeAttribute('display');
  }
  function dezoomer() {
    for (var i = 0; i < cadres.length; i++) {
      var c = cadres[i];
      c.g.classList.remove('ancetre');
      montrer(c, true);
      placer(c, c.x, c.l);
    }
    repos = details.getAttribute('data-repos');
    details.textContent = repos;
    reset.setAttribute('display', 'none');
  }
  // A sample counts once: below a matching frame, nothing more is added
  // until the walk leaves its callees.
  function rechercher(motif) {
    if (motif === null) return;
    var re = null;
    if (motif !== '') {
      try { re = new RegExp(motif); } catch (e) { trouve.textContent = 'Not a regular expression'; return; }
    }
    var n = 0, sous = -1;
    for (var i = 0; i < cadres.length; i++) {
      var c = cadres[i];
      if (sous >= 0 && c.d <= sous) sous = -1;
      var oui = re !== null && c.d > 0 && re.test(c.nom);
      c.g.classList.toggle('trouve', oui);
      if (oui && sous < 0) { n += c.n; sous = c.d; }
    }
    trouve.textContent = re === null ? '' :
        'Matched: ' + (total > 0 ? 100 * n / total : 0).toFixed(2) + '%';
  }
  function demander() {
    rechercher(window.prompt('Search frames (regular expression; empty to clear):', ''));
  }
  details.setAttribute('data-repos', repos);
  chercher.removeAttribute('display');
  chercher.addEventListener('click', demander);
  reset.addEventListener('click', dezoomer);
  cadres.forEach(function (c) {
    c.g.addEventListener('click', function () { zoomer(c); });
    c.g.addEventListener('mouseover', function () { details.textContent = c.titre; });
    c.g.addEventListener('mouseout', function () { details.textContent = repos; });
  });
  document.addEventListener('keydown', function (e) {
    if (((e.ctrlKey || e.metaKey) && (e.key === 'f' || e.key === 'F')) || e.key === '/') {
      e.preventDefault();
      demander();
    } else if (e.key === 'Escape') {
      dezoomer();
    }
  });
  window.flamme = {zoomer: function (i) { zoomer(cadres[i]); }, dezoomer: dezoomer,
                   rechercher: rechercher};
})();
)js";

// Finds the callee of that name or inserts it with 0 samples, which the caller must then add to.
// The reference lasts only until the next insertion among the same caller's callees, since that
// may move them.
Cadre& appele(Cadre& appelant, const std::string& nom) {
  auto place = std::lower_bound(appelant.appeles.begin(), appelant.appeles.end(), nom,
                                [](const Cadre& c, const std::string& n) { return c.nom < n; });
  // lower_bound stops at the first name not less than `nom`: either the callee itself or the one
  // place where an insertion keeps the order.
  if (place == appelant.appeles.end() || place->nom != nom) {
    place = appelant.appeles.insert(place, Cadre{nom, 0, {}});
  }
  return *place;
}

// The count after the last space of a line.
enum class Compte { absent, lu, trop_grand };
// Gives the position of the last space and the number after it. Only when the result is `lu` does
// *n hold the whole count; after an overflow it is a leftover.
Compte compte_final(const std::string& ligne, std::size_t* espace, std::int64_t* n) {
  *espace = ligne.rfind(' ');
  *n = 0;
  // Covers a line with no space at all and one that ends in its space.
  if (*espace == std::string::npos || *espace + 1 == ligne.size()) {
    return Compte::absent;
  }
  bool trop_grand = false;
  for (std::size_t i = *espace + 1; i < ligne.size(); i++) {
    if (ligne[i] < '0' || ligne[i] > '9') {
      // Digits are still checked after an overflow, so a long number followed by a letter counts
      // as absent and not as too large.
      return Compte::absent;
    }
    const int chiffre = ligne[i] - '0';
    // Tests before multiplying, as signed overflow is undefined. With 922337203685477580 read so
    // far, a next digit 7 gives exactly the maximum and passes; an 8 lowers the bound to
    // 922337203685477579 and is refused.
    if (*n > (std::numeric_limits<std::int64_t>::max() - chiffre) / 10) {
      trop_grand = true;
    } else {
      *n = *n * 10 + chiffre;
    }
  }
  return trop_grand ? Compte::trop_grand : Compte::lu;
}

// The length of the UTF-8 sequence that starts texte[i], or 0 when the
// bytes there are not one (overlong forms and surrogates included).
std::size_t sequence_utf8(std::string_view texte, std::size_t i) {
  // char may be signed, in which case bytes from 0x80 up would compare as negative numbers.
  const auto octet = [&](std::size_t k) { return static_cast<unsigned char>(texte[k]); };
  const unsigned char c = octet(i);
  std::size_t longueur = 0;
  // These bounds apply to the second byte only, where the special cases of UTF-8 show; later bytes
  // have the full 0x80 to 0xBF range.
  unsigned char bas = 0x80;
  unsigned char haut = 0xBF;
  if (c < 0x80) {
    return 1;
  }
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) {
    longueur = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    longueur = 3;
    // After 0xE0, a second byte below 0xA0 would be an overlong form; after 0xED, one above 0x9F
    // would encode a surrogate.
    bas = c == 0xE0 ? 0xA0 : 0x80;
    haut = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    longueur = 4;
    // After 0xF0, a second byte below 0x90 would be overlong; after 0xF4, one above 0x8F would
    // pass U+10FFFF, the last code point.
    bas = c == 0xF0 ? 0x90 : 0x80;
    haut = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The length test comes first, so that a sequence cut off by the end of the text is refused
  // before its second byte is read.
  if (i + longueur > texte.size() || octet(i + 1) < bas || octet(i + 1) > haut) {
    return 0;
  }
  for (std::size_t k = i + 2; k < i + longueur; k++) {
    if (octet(k) < 0x80 || octet(k) > 0xBF) {
      return 0;
    }
  }
  return longueur;
}

// `nom` with every byte that does not belong to a UTF-8 character, and every
// control character, replaced by U+FFFD.
std::string en_utf8(std::string_view nom) {
  std::string resultat;
  for (std::size_t i = 0; i < nom.size();) {
    const std::size_t n = sequence_utf8(nom, i);
    // Only one byte is replaced at a time and decoding resumes at the next. The bytes E2 82 41
    // become two U+FFFD followed by "A". Control characters go too because XML 1.0 forbids most of
    // them, even escaped.
    if (n == 0 || (n == 1 && (static_cast<unsigned char>(nom[i]) < 0x20 || nom[i] == 0x7F))) {
      resultat += "\xEF\xBF\xBD";
      i++;
    } else {
      resultat.append(nom, i, n);
      i += n;
    }
  }
  return resultat;
}

void placer(const Cadre& cadre, int niveau, double x, double echelle, double largeur_min,
            std::vector<Rectangle>& rectangles) {
  // Returning here drops the whole subtree, which loses nothing drawable: a callee is never wider
  // than its caller.
  const double largeur = static_cast<double>(cadre.echantillons) * echelle;
  if (largeur < largeur_min) {
    return;
  }
  // A caller is stored before its callees, and a callee's whole subtree before the next callee.
  // The matching in ecrire_svg and the script's parent search both rest on this order.
  rectangles.push_back({&cadre, niveau, x, largeur});
  for (const Cadre& c : cadre.appeles) {
    placer(c, niveau + 1, x, echelle, largeur_min, rectangles);
    // Moves on even when the callee was too thin to be stored, so its neighbours keep their true
    // places. With 10 samples over 1180 units, callees of 3 and 5 samples start at 0 and 354, and
    // the last 236 units stay bare for the caller's own 2 samples.
    x += static_cast<double>(c.echantillons) * echelle;
  }
}

std::string nombre(double x) {
  char texte[32];
  // Two decimals, like the script's toFixed(2), so redrawn frames keep the precision of the
  // written ones.
  std::snprintf(texte, sizeof texte, "%.2f", x);
  return texte;
}

// Two significant digits, for shares far below a hundredth of a percent.
std::string chiffres(double x) {
  char texte[32];
  std::snprintf(texte, sizeof texte, "%.2g", x);
  return texte;
}

// Adds the samples and callees of `de` to `dans`, frames of the same name
// merging all the way up.
void fondre(Cadre& dans, const Cadre& de) {
  dans.echantillons += de.echantillons;
  for (const Cadre& c : de.appeles) {
    // `de` must not lie inside `dans`, since an insertion there could move the frames being read.
    fondre(appele(dans, c.nom), c);
  }
}

// Puts above `dans` what `de` called, runs of `de`'s own name lifted.
void lever_appeles(Cadre& dans, const Cadre& de) {
  for (const Cadre& c : de.appeles) {
    if (c.nom == dans.nom) {
      // The samples of the lifted frame are not added: `dans` already counts them, as a caller's
      // count includes its callees'.
      lever_appeles(dans, c);
    } else {
      // Merged and not just appended, as the same callee can come from several levels of the run.
      // Stacks a;b with 3 samples and a;a;b with 2 end as a single b of 5 on a.
      fondre(appele(dans, c.nom), fusionner_recursion(c));
    }
  }
}

bool du_noyau(const std::string& nom) {
  const std::string_view marque = MARQUE_NOYAU;
  // The size test must come first: for a shorter name the subtraction would wrap around and substr
  // would throw.
  return nom.size() >= marque.size() &&
         std::string_view(nom).substr(nom.size() - marque.size()) == marque;
}

void replier_appeles(Cadre& dans, const Cadre& de) {
  for (const Cadre& c : de.appeles) {
    // A kernel frame keeps its full count while its callees are left out, so their time shows as
    // its own. Appending in the order read keeps the callees sorted.
    dans.appeles.push_back(Cadre{c.nom, c.echantillons, {}});
    if (!du_noyau(c.nom)) {
      replier_appeles(dans.appeles.back(), c);
    }
  }
}

// Moves onto `racine` the frames named `nom` among the callees of `de` and
// above them, and copies into `hors` the rest of `de`'s callees; returns the
// samples moved.
std::int64_t separer(const Cadre& de, const std::string& nom, Cadre& racine, Cadre& hors) {
  // Take stacks a;main;f with 3 samples and a;g with 2, separated at main. `racine` receives main
  // with 3, `hors` receives a with 2 and g above it, and 3 is returned.
  std::int64_t pris = 0;
  for (const Cadre& c : de.appeles) {
    if (c.nom == nom) {
      fondre(appele(racine, nom), c);
      pris += c.echantillons;
      // The search stops at the first match on each path. A deeper frame of the same name stays
      // where it is inside the moved subtree, so its samples are moved and counted once.
      continue;
    }
    Cadre reste{c.nom, 0, {}};
    const std::int64_t dessous = separer(c, nom, racine, reste);
    // What remains is known only after the recursion has taken its share. A frame whose samples
    // all moved is not copied at all.
    reste.echantillons = c.echantillons - dessous;
    pris += dessous;
    if (reste.echantillons > 0) {
      hors.appeles.push_back(std::move(reste));
    }
  }
  return pris;
}

void inverser_depuis(const Cadre& cadre, std::vector<const std::string*>& chemin, Cadre& inverse) {
  // The frame's own samples: its count less those of its callees, that is, the stacks that end
  // here.
  const std::int64_t propre =
      std::accumulate(cadre.appeles.begin(), cadre.appeles.end(), cadre.echantillons,
                      [](std::int64_t n, const Cadre& c) { return n - c.echantillons; });
  // An empty path is the root itself. Samples without any frame have nothing to be inverted and
  // stay out of the inverse's total.
  if (propre > 0 && !chemin.empty()) {
    inverse.echantillons += propre;
    Cadre* courant = &inverse;
    // Walks the path from the innermost frame outwards, so a stack main;f;g of 4 samples adds 4 to
    // g, to f above it and to main above that.
    for (auto it = chemin.rbegin(); it != chemin.rend(); ++it) {
      courant = &appele(*courant, **it);
      courant->echantillons += propre;
    }
  }
  for (const Cadre& c : cadre.appeles) {
    // The path holds pointers to names in the tree being read, so nothing is copied and that tree
    // must stay unchanged meanwhile.
    chemin.push_back(&c.nom);
    inverser_depuis(c, chemin, inverse);
    chemin.pop_back();
  }
}

// Adds to parts[name] the samples of the stacks that hold the name, each
// stack once: a frame counts when no frame below it has its name.
void compter_noms(const Cadre& cadre, std::multiset<std::string>& chemin,
                  std::map<std::string, std::int64_t>& parts) {
  for (const Cadre& c : cadre.appeles) {
    // For a stack a;b;a the inner a adds nothing, since the outer one already counted the same
    // samples.
    if (chemin.count(c.nom) == 0) {
      parts[c.nom] += c.echantillons;
    }
    const auto place = chemin.insert(c.nom);
    compter_noms(c, chemin, parts);
    // Erasing through the iterator removes one occurrence; erasing by name would also forget an
    // outer frame of the same name. The path is thus left as it was found.
    chemin.erase(place);
  }
}

// The read-only counterpart of appele: a missing name gives null and changes nothing.
const Cadre* appele_nomme(const Cadre& appelant, const std::string& nom) {
  auto place = std::lower_bound(appelant.appeles.begin(), appelant.appeles.end(), nom,
                                [](const Cadre& c, const std::string& n) { return c.nom < n; });
  return place == appelant.appeles.end() || place->nom != nom ? nullptr : &*place;
}

std::string signe(double points) {
  char texte[32];
  // The sign is written even for an increase, so a title shows +1.50 or -1.50.
  std::snprintf(texte, sizeof texte, "%+.2f", points);
  return texte;
}

const Cadre* plus_lourd(const Cadre& cadre) {
  // Among equal counts the first wins, which is the first in name order. A frame without callees
  // gives null.
  const auto lourd = std::max_element(
      cadre.appeles.begin(), cadre.appeles.end(),
      [](const Cadre& a, const Cadre& b) { return a.echantillons < b.echantillons; });
  return lourd == cadre.appeles.end() ? nullptr : &*lourd;
}

// The continued fraction of the incomplete beta function, by Lentz's method;
// it converges fast for x below (a + 1) / (a + b + 2).
double fraction_beta(double a, double b, double x) {
  constexpr double PLANCHER = 1e-300;
  // Lentz's method divides by these terms, so one that comes too close to 0 is replaced by a tiny
  // value.
  const auto borne = [](double v) { return std::fabs(v) < PLANCHER ? PLANCHER : v; };
  double c = 1;
  double d = 1 / borne(1 - (a + b) * x / (a + 1));
  double f = d;
  for (int m = 1; m <= 1000; m++) {
    const double dm = 2.0 * m;
    // Each turn applies two terms of the fraction, the even then the odd. c and d are the running
    // ratios, and their product is the factor by which f changes.
    const double pair = m * (b - m) * x / ((a + dm - 1) * (a + dm));
    d = 1 / borne(1 + pair * d);
    c = borne(1 + pair / c);
    f *= d * c;
    const double impair = -(a + m) * (a + b + m) * x / ((a + dm) * (a + dm + 1));
    d = 1 / borne(1 + impair * d);
    c = borne(1 + impair / c);
    f *= d * c;
    // A factor this close to 1 no longer moves the result. The cap of 1000 turns bounds the work
    // when that point is not reached.
    if (std::fabs(d * c - 1) < 1e-15) {
      break;
    }
  }
  return f;
}

// The regularised incomplete beta function I_x(a, b), given x and 1 - x
// apart, so that neither loses its digits to a subtraction.
double beta_incomplete(double a, double b, double x, double un_moins_x) {
  // The ends are settled first, because the logarithms below need both x and 1 - x above 0.
  if (x <= 0) {
    return 0;
  }
  if (un_moins_x <= 0) {
    return 1;
  }
  // Summed as logarithms and raised once at the end, as the gamma values themselves would overflow
  // for large arguments.
  const double facteur = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log(un_moins_x));
  if (x < (a + 1) / (a + b + 2)) {
    return facteur * fraction_beta(a, b, x) / a;
  }
  // Uses I_x(a, b) = 1 - I_(1-x)(b, a), which swaps the arguments to the side where the fraction
  // converges fast.
  return 1 - facteur * fraction_beta(b, a, un_moins_x) / b;
}

// P(T > t) for Student's T with `degres` degrees of freedom, t >= 0.
double queue_student(double t, double degres) {
  const double t2 = t * t;
  // When the square overflows, the last argument below would be infinity over infinity. A tail
  // that far out is taken as 0.
  if (!std::isfinite(t2)) {
    return 0;
  }
  // At t = 0 the arguments are x = 1 and 1 - x = 0, so the beta function gives 1 and the tail is
  // 0.5, half of the symmetric distribution.
  return 0.5 * beta_incomplete(degres / 2, 0.5, degres / (degres + t2), t2 / (degres + t2));
}

// The mean and the variance of the values.  Values all equal give that
// value and 0 exactly, which a rounded sum would not: two sides that never
// vary must differ only when their values do.
std::pair<double, double> moyenne_variance(const std::vector<double>& v) {
  // Needs at least one value. A single value also ends here, which keeps the division by size - 1
  // below away from 0.
  if (std::adjacent_find(v.begin(), v.end(), std::not_equal_to<>()) == v.end()) {
    return {v.front(), 0};
  }
  const double m = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  const double somme = std::accumulate(v.begin(), v.end(), 0.0,
                                       [m](double s, double x) { return s + (x - m) * (x - m); });
  // Divides by n - 1, the sample variance: 2 and 4 have mean 3, squared deviations summing to 2,
  // and variance 2.
  return {m, somme / static_cast<double>(v.size() - 1)};
}

// A frame of every recording at once: its samples in each.
struct Reunion {
  std::string nom;
  std::vector<std::int64_t> comptes;  // the first recordings, then the second
  std::vector<Reunion> appeles;       // in name order
};

void reunir(Reunion& dans, const Cadre& de, std::size_t enregistrement) {
  dans.comptes[enregistrement] += de.echantillons;
  for (const Cadre& c : de.appeles) {
    auto place = std::lower_bound(dans.appeles.begin(), dans.appeles.end(), c.nom,
                                  [](const Reunion& r, const std::string& n) { return r.nom < n; });
    if (place == dans.appeles.end() || place->nom != c.nom) {
      // A frame first met in a later recording starts with a 0 for each of them, so the recordings
      // that lack it count as 0 samples and not as missing.
      place = dans.appeles.insert(
          place, Reunion{c.nom, std::vector<std::int64_t>(dans.comptes.size(), 0), {}});
    }
    reunir(*place, c, enregistrement);
  }
}

std::int64_t cadres_comptes(const Reunion& r) {
  std::int64_t n = 0;
  for (const Reunion& c : r.appeles) {
    // A frame without a sample in any recording cannot change, so it is left out of the number
    // that sets how strict the intervals are.
    const bool echantillonne =
        std::any_of(c.comptes.begin(), c.comptes.end(), [](std::int64_t k) { return k > 0; });
    n += (echantillonne ? 1 : 0) + cadres_comptes(c);
  }
  return n;
}

// Measures the change of `r`, each recording's samples in points of its
// `bases` entry.
void mesurer_cadre(const Reunion& r, const std::vector<double>& bases, std::size_t nb_avant,
                   double niveau, EcartMesure& ecart, std::int64_t* changes) {
  std::vector<double> avant;
  std::vector<double> apres;
  for (std::size_t i = 0; i < bases.size(); i++) {
    (i < nb_avant ? avant : apres).push_back(100.0 * static_cast<double>(r.comptes[i]) / bases[i]);
  }
  ecart.points = intervalle_welch(avant, apres, niveau);
  // The change counts only when the interval lies wholly on one side of 0: 0.1 to 0.9 is a change,
  // while -0.2 to 0.6 is noise.
  ecart.au_dela_du_bruit = ecart.points.bas > 0 || ecart.points.haut < 0;
  *changes += ecart.au_dela_du_bruit ? 1 : 0;
}

// Measures every frame above `r`.
void mesurer(const Reunion& r, const std::vector<double>& bases, std::size_t nb_avant,
             double niveau, EcartMesure& ecart, std::int64_t* changes) {
  for (const Reunion& c : r.appeles) {
    // The reference stays valid during the recursion, which appends only to this frame's own list.
    // Frames arrive in name order, as ecart_nomme needs for its binary search.
    EcartMesure& e = ecart.appeles.emplace_back();
    e.nom = c.nom;
    mesurer_cadre(c, bases, nb_avant, niveau, e, changes);
    mesurer(c, bases, nb_avant, niveau, e, changes);
  }
}

const EcartMesure* ecart_nomme(const EcartMesure& appelant, const std::string& nom) {
  auto place =
      std::lower_bound(appelant.appeles.begin(), appelant.appeles.end(), nom,
                       [](const EcartMesure& e, const std::string& n) { return e.nom < n; });
  return place == appelant.appeles.end() || place->nom != nom ? nullptr : &*place;
}

}  // namespace

// Each accepted line, such as "main;f 12", adds its count to the root and to every frame on its
// path. All reasons to skip a line are tested before the first insertion, so a skipped line leaves
// the tree as it was.
Cadre lire_piles(std::istream& texte, LignesIgnorees* ignorees) {
  Cadre racine{"all", 0, {}};
  *ignorees = LignesIgnorees{};
  std::int64_t nb_cadres = 0;
  std::vector<std::string> noms;
  std::string ligne;
  bool trop_longue = false;
  while (lire_ligne(texte, PILES_LIGNE_MAX, &ligne, &trop_longue)) {
    if (trop_longue) {
      ignorees->trop_longues++;
      continue;
    }
    std::size_t espace = 0;
    std::int64_t n = 0;
    const Compte compte = compte_final(ligne, &espace, &n);
    if (compte == Compte::trop_grand) {
      ignorees->compte_trop_grand++;
      continue;
    }
    // A count of 0 is reported like a missing one; an empty line is skipped without being
    // reported.
    if (compte == Compte::absent || n == 0) {
      ignorees->sans_compte += ligne.empty() ? 0 : 1;
      continue;
    }
    // No frame can count more than the root, so guarding the root's total keeps all the frame
    // counts from overflowing. The subtraction tests this without overflowing itself.
    if (n > std::numeric_limits<std::int64_t>::max() - racine.echantillons) {
      ignorees->compte_trop_grand++;
      continue;
    }
    noms.clear();
    // Stops once there is one name too many, which is enough to know that the stack is too deep.
    // Only the last space ends the stack, so names may contain spaces. A line with a count but no
    // names adds to the root alone.
    for (std::size_t debut = 0; debut < espace && noms.size() <= PILES_PROFONDEUR_MAX;) {
      std::size_t fin = ligne.find(';', debut);
      if (fin == std::string::npos || fin > espace) {
        fin = espace;
      }
      const std::string nom = en_utf8(nom_court(ligne.substr(debut, fin - debut)));
      noms.push_back(nom.empty() ? "[unknown]" : nom);
      debut = fin + 1;
    }
    if (noms.size() > PILES_PROFONDEUR_MAX) {
      ignorees->trop_profondes++;
      continue;
    }
    // The frames this stack adds: those below the first name not yet there.
    const Cadre* existant = &racine;
    // Follows the known part of the path without inserting, so that the limit on frames can be
    // checked first. If main;f exists and main;g;h arrives, `connus` stops at 1 and two frames are
    // new.
    std::size_t connus = 0;
    for (; connus < noms.size(); connus++) {
      const auto place =
          std::lower_bound(existant->appeles.begin(), existant->appeles.end(), noms[connus],
                           [](const Cadre& c, const std::string& nom) { return c.nom < nom; });
      if (place == existant->appeles.end() || place->nom != noms[connus]) {
        break;
      }
      existant = &*place;
    }
    const auto nouveaux = static_cast<std::int64_t>(noms.size() - connus);
    // nb_cadres never exceeds the limit, so the subtraction cannot go below 0.
    if (nouveaux > PILES_CADRES_MAX - nb_cadres) {
      ignorees->trop_de_cadres++;
      continue;
    }
    nb_cadres += nouveaux;
    racine.echantillons += n;
    Cadre* courant = &racine;
    for (const std::string& nom : noms) {
      // Inserting into a frame's callees does not move the frame itself, so `courant` is valid
      // until it steps to the callee.
      courant = &appele(*courant, nom);
      courant->echantillons += n;
    }
  }
  return racine;
}

// For callers that want one figure: the skipped lines of every reason, added up.
Cadre lire_piles(std::istream& texte, std::int64_t* ignorees) {
  LignesIgnorees par_raison;
  Cadre racine = lire_piles(texte, &par_raison);
  *ignorees = par_raison.sans_compte + par_raison.compte_trop_grand + par_raison.trop_longues +
              par_raison.trop_profondes + par_raison.trop_de_cadres;
  return racine;
}

std::vector<std::string> raisons(const LignesIgnorees& ignorees) {
  const std::pair<std::int64_t, std::string> par_raison[] = {
      {ignorees.sans_compte, "line(s) without a sample count"},
      {ignorees.compte_trop_grand, "line(s) whose count takes the total past " +
                                       std::to_string(std::numeric_limits<std::int64_t>::max()) +
                                       " samples"},
      {ignorees.trop_longues, "line(s) longer than " + std::to_string(PILES_LIGNE_MAX) + " bytes"},
      {ignorees.trop_profondes,
       "stack(s) deeper than " + std::to_string(PILES_PROFONDEUR_MAX) + " frames"},
      {ignorees.trop_de_cadres,
       "stack(s) past " + std::to_string(PILES_CADRES_MAX) + " distinct frames in all"},
  };
  std::vector<std::string> phrases;
  for (const auto& [nombre, raison] : par_raison) {
    // Reasons that never occurred are left out, so a clean read gives an empty list.
    if (nombre > 0) {
      phrases.push_back(std::to_string(nombre) + " " + raison);
    }
  }
  return phrases;
}

// The root itself is not counted: 0 for a root alone, 2 for a single stack main;f.
int profondeur(const Cadre& racine) {
  int plus_profond = 0;
  for (const Cadre& c : racine.appeles) {
    plus_profond = std::max(plus_profond, 1 + profondeur(c));
  }
  return plus_profond;
}

std::vector<Rectangle> disposer(const Cadre& racine, double largeur, double largeur_min) {
  std::vector<Rectangle> rectangles;
  // An empty profile gives no rectangles, and the division by its total is avoided. Positions
  // start at 0, and ecrire_svg adds the margin.
  if (racine.echantillons > 0) {
    placer(racine, 0, 0, largeur / static_cast<double>(racine.echantillons), largeur_min,
           rectangles);
  }
  return rectangles;
}

// The colour depends on the name alone, so a function keeps it from one graph to the next.
std::string couleur_de(const std::string& nom) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : nom) {
    // The cast gives the same hash whether char is signed or not, and the unsigned product wraps
    // by definition.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  // Red falls in 205 to 254, green in 0 to 199 and blue in 0 to 54, so the hues stay warm. Each is
  // taken from a different shift of the hash, to vary apart.
  const auto rouge = 205 + static_cast<int>(h % 50);
  const auto vert = static_cast<int>((h >> 16) % 200);
  const auto bleu = static_cast<int>((h >> 32) % 55);
  char texte[24];
  std::snprintf(texte, sizeof texte, "rgb(%d,%d,%d)", rouge, vert, bleu);
  return texte;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again. Quotes are
// covered too, which makes the result usable in attributes as well as in text.
std::string echapper_xml(const std::string& texte) {
  std::string echappe;
  for (const char c : texte) {
    switch (c) {
      case '&':
        echappe += "&amp;";
        break;
      case '<':
        echappe += "&lt;";
        break;
      case '>':
        echappe += "&gt;";
        break;
      case '"':
        echappe += "&quot;";
        break;
      case '\'':
        echappe += "&apos;";
        break;
      default:
        echappe += c;
    }
  }
  return echappe;
}

Cadre fusionner_recursion(const Cadre& racine) {
  Cadre fusion{racine.nom, racine.echantillons, {}};
  // The root's count is already complete; only the callees are rebuilt. A callee that bears the
  // root's own name is lifted as well.
  lever_appeles(fusion, racine);
  return fusion;
}

Cadre replier_noyau(const Cadre& racine) {
  Cadre repli{racine.nom, racine.echantillons, {}};
  replier_appeles(repli, racine);
  return repli;
}

std::string hors_de(const std::string& nom) {
  return "[outside " + nom + "]";
}

Cadre enraciner(const Cadre& racine, const std::string& nom) {
  Cadre resultat{racine.nom, racine.echantillons, {}};
  Cadre hors{hors_de(nom), 0, {}};
  // Whatever was not moved belongs outside, samples of the root itself included. With 10 samples,
  // 7 of them under main, "[outside main]" gets 3. If the name never occurs, it gets everything.
  hors.echantillons = racine.echantillons - separer(racine, nom, resultat, hors);
  if (hors.echantillons > 0) {
    // Goes through appele and not push_back, so that this extra frame takes its place in name
    // order.
    fondre(appele(resultat, hors.nom), hors);
  }
  return resultat;
}

Cadre inverser(const Cadre& racine) {
  // Starts at 0 because inverser_depuis adds up the total as it meets the samples.
  Cadre inverse{racine.nom, 0, {}};
  std::vector<const std::string*> chemin;
  inverser_depuis(racine, chemin, inverse);
  return inverse;
}

std::string etiquette(const std::string& nom, double largeur, const std::string& marque) {
  // The script has a function of the same name that must follow the same rule. The 6 leaves 3
  // units at each side of the text: a width of 50 gives floor(44 / 7.3) = 6 characters, so
  // "rechercher" becomes "rech..", or "rech#1" with the mark "#1".
  const double place = std::floor((largeur - 6) / LARGEUR_CARACTERE);
  if (place >= static_cast<double>(nom.size())) {
    return nom;
  }
  const std::string fin = marque.empty() ? ".." : marque;
  // ".." alone would name nothing; a mark alone still does, through the key.
  const std::size_t debut_min = marque.empty() ? 1 : 0;
  // Also catches the negative `place` of a very narrow frame, before it is converted to an
  // unsigned size.
  if (place < static_cast<double>(fin.size() + debut_min)) {
    return "";
  }
  auto garde = static_cast<std::size_t>(place) - fin.size();
  // Backs up while the cut would fall on a UTF-8 continuation byte, so that no character is split.
  while (garde > 0 && (static_cast<unsigned char>(nom[garde]) & 0xC0) == 0x80) {
    garde--;
  }
  return garde < debut_min ? "" : nom.substr(0, garde) + fin;
}

// Both totals must be above 0. Going from 20 of 100 samples to 30 of 200 gives 15 - 20 = -5
// points.
double ecart_de_part(std::int64_t avant, std::int64_t total_avant, std::int64_t apres,
                     std::int64_t total_apres) {
  return 100.0 * static_cast<double>(apres) / static_cast<double>(total_apres) -
         100.0 * static_cast<double>(avant) / static_cast<double>(total_avant);
}

// Here both counts are measured against the first total. The same 20 of 100 then 30 gives +10, so
// a frame can gain samples while its share shrinks.
double ecart_de_compte(std::int64_t avant, std::int64_t total_avant, std::int64_t apres) {
  return 100.0 * (static_cast<double>(apres) - static_cast<double>(avant)) /
         static_cast<double>(total_avant);
}

std::string couleur_d_ecart(double ecart, double ecart_max) {
  // Changes beyond the maximum get the full colour, and a maximum of 0 avoids the division. A
  // change of +2 with a maximum of 4 gives t = 0.5 and rgb(255,133,133).
  const double t = ecart_max > 0 ? std::min(1.0, std::fabs(ecart) / ecart_max) : 0;
  const int pale = static_cast<int>(std::lround(225 - 185 * t));
  char texte[24];
  if (ecart > 0) {
    std::snprintf(texte, sizeof texte, "rgb(255,%d,%d)", pale, pale);
  } else if (ecart < 0) {
    std::snprintf(texte, sizeof texte, "rgb(%d,%d,255)", pale, pale);
  } else {
    std::snprintf(texte, sizeof texte, "rgb(225,225,225)");
  }
  return texte;
}

Cadre additionner(const std::vector<Cadre>& profils) {
  // The sum is named "all" whatever the profiles' roots are called; only frames below the roots
  // are matched by name.
  Cadre somme{"all", 0, {}};
  for (const Cadre& p : profils) {
    fondre(somme, p);
  }
  return somme;
}

Racines racines(const Cadre& avant, const Cadre& apres) {
  Racines r;
  const Cadre* base_avant = plus_lourd(avant);
  const Cadre* base_apres = plus_lourd(apres);
  r.avant = base_avant == nullptr ? "" : base_avant->nom;
  r.apres = base_apres == nullptr ? "" : base_apres->nom;
  if (r.avant == r.apres) {
    return r;
  }
  std::set<std::string> pile_avant;
  // Follows the heaviest callee from level to level. If this side runs main;f and the other
  // _start;main;f, the base names differ and main is the first frame of the second chain found in
  // this one.
  for (const Cadre* c = base_avant; c != nullptr; c = plus_lourd(*c)) {
    pile_avant.insert(c->nom);
  }
  for (const Cadre* c = base_apres; c != nullptr; c = plus_lourd(*c)) {
    if (pile_avant.count(c->nom) > 0) {
      r.commune = c->nom;
      break;
    }
  }
  return r;
}

double quantile_student(double p, double degres) {
  // The distribution is symmetric around 0, so lower quantiles mirror upper ones. The recursion
  // goes one level at most, as 1 - p is then above 0.5.
  if (p < 0.5) {
    return -quantile_student(1 - p, degres);
  }
  const double queue = 1 - p;
  if (queue >= 0.5) {
    return 0;
  }
  double bas = 0;
  double haut = 1;
  // Doubles the upper bound until it passes the quantile. For p = 0.975 and many degrees of
  // freedom the tail at 1 is still too large and the tail at 2 is small enough, so the search runs
  // between 1 and 2.
  while (queue_student(haut, degres) > queue && haut < 1e300) {
    bas = haut;
    haut *= 2;
  }
  // Bisection: the quantile stays between the two bounds, which close in until they agree to about
  // eleven digits.
  while (haut - bas > 1e-11 * haut) {
    const double milieu = bas + (haut - bas) / 2;
    (queue_student(milieu, degres) > queue ? bas : haut) = milieu;
  }
  return bas + (haut - bas) / 2;
}

Intervalle intervalle_welch(const std::vector<double>& avant, const std::vector<double>& apres,
                            double confiance) {
  const auto [moyenne_avant, variance_avant] = moyenne_variance(avant);
  const auto [moyenne_apres, variance_apres] = moyenne_variance(apres);
  const double n_avant = static_cast<double>(avant.size());
  const double n_apres = static_cast<double>(apres.size());
  const double e_avant = variance_avant / n_avant;
  const double e_apres = variance_apres / n_apres;
  const double ecart = moyenne_apres - moyenne_avant;
  const double e = e_avant + e_apres;
  // Neither side varies, so the difference is exact and the interval has no width. This also keeps
  // 0 / 0 out of the degrees of freedom.
  if (e == 0) {
    return {ecart, ecart, ecart};
  }
  // Welch-Satterthwaite; should the denominator underflow, the pooled
  // degrees of freedom.
  const double denominateur = e_avant * e_avant / (n_avant - 1) + e_apres * e_apres / (n_apres - 1);
  // A side with a single value makes the denominator 0 / 0, which fails the comparison and takes
  // the second branch too.
  const double degres = denominateur > 0 && std::isfinite(e * e / denominateur)
                            ? e * e / denominateur
                            : n_avant + n_apres - 2;
  // A confidence of 0.95 leaves 0.025 in each tail, hence the quantile at 0.975. For 10, 12
  // against 14, 16 the change is 4, e is 2, the degrees are 2, and the interval runs from about
  // -2.08 to 10.08.
  const double demi = quantile_student(1 - (1 - confiance) / 2, degres) * std::sqrt(e);
  return {ecart, ecart - demi, ecart + demi};
}

Comparaison comparer(const std::vector<Cadre>& avant, const std::vector<Cadre>& apres,
                     double confiance, Grandeur grandeur) {
  const std::size_t nb = avant.size() + apres.size();
  Reunion reunion{"all", std::vector<std::int64_t>(nb, 0), {}};
  // What each recording's samples are points of: its own total for a
  // share; for samples, one scale for all, which leaves Welch's statistics
  // those of the counts themselves.
  std::vector<double> bases;
  double total_avant = 0;
  for (std::size_t i = 0; i < nb; i++) {
    // The recordings are numbered in one sequence, the first group then the second. That is why
    // mesurer_cadre can split them by index alone.
    const Cadre& enregistrement = i < avant.size() ? avant[i] : apres[i - avant.size()];
    reunir(reunion, enregistrement, i);
    bases.push_back(static_cast<double>(enregistrement.echantillons));
    total_avant += i < avant.size() ? bases.back() : 0;
  }
  const bool par_compte = grandeur == Grandeur::echantillons;
  if (par_compte) {
    bases.assign(nb, total_avant / static_cast<double>(avant.size()));
  }
  Comparaison comparaison;
  comparaison.racine.nom = reunion.nom;
  comparaison.grandeur = grandeur;
  // With counts the root can change as well, so it joins the number of frames tested.
  comparaison.cadres = cadres_comptes(reunion) + (par_compte ? 1 : 0);
  comparaison.nb_avant = avant.size();
  comparaison.nb_apres = apres.size();
  comparaison.confiance = confiance;
  // Bonferroni's correction: the allowed error is shared among the frames, so that the intervals
  // hold together. At 0.95 with 50 frames each is computed at 0.999. The floor of 1 avoids
  // dividing by 0.
  const double niveau =
      1 - (1 - confiance) / static_cast<double>(std::max<std::int64_t>(1, comparaison.cadres));
  // A share of the root is 100% every time: measured, rounding alone
  // could set it apart from 0.
  if (par_compte) {
    mesurer_cadre(reunion, bases, avant.size(), niveau, comparaison.racine, &comparaison.changes);
  }
  mesurer(reunion, bases, avant.size(), niveau, comparaison.racine, &comparaison.changes);
  return comparaison;
}

std::vector<Disparu> disparus(const Cadre& avant, const Cadre& apres, double part_visible) {
  std::map<std::string, std::int64_t> parts_avant;
  std::map<std::string, std::int64_t> parts_apres;
  std::multiset<std::string> chemin;
  compter_noms(avant, chemin, parts_avant);
  // The same path can be reused because compter_noms leaves it empty.
  compter_noms(apres, chemin, parts_apres);
  std::vector<Disparu> liste;
  if (avant.echantillons <= 0) {
    return liste;
  }
  for (const auto& [nom, n] : parts_avant) {
    const auto reste = parts_apres.find(nom);
    const double part_apres =
        reste == parts_apres.end() || apres.echantillons <= 0
            ? 0
            : 100.0 * static_cast<double>(reste->second) / static_cast<double>(apres.echantillons);
    // A name still present counts as gone when its share is below what can be seen; its remaining
    // share is kept so that the legend can state it.
    if (reste == parts_apres.end() || part_apres < part_visible) {
      liste.push_back({nom,
                       100.0 * static_cast<double>(n) / static_cast<double>(avant.echantillons),
                       part_apres});
    }
  }
  // Largest share first. Equal shares keep the map's name order, so the result is the same from
  // run to run.
  std::stable_sort(liste.begin(), liste.end(),
                   [](const Disparu& a, const Disparu& b) { return a.part > b.part; });
  return liste;
}

void ecrire_svg(const Cadre& racine, const std::string& titre, std::ostream& sortie) {
  ecrire_svg(racine, titre, sortie, OptionsSvg{});
}

void ecrire_svg(const Cadre& racine, const std::string& titre, std::ostream& sortie,
                const OptionsSvg& options) {
  const double largeur_utile = LARGEUR_IMAGE - 2 * MARGE;
  const std::vector<Rectangle> rectangles = disposer(racine, largeur_utile, LARGEUR_MIN);
  // Counts only levels that have a rectangle, so deep frames too thin to draw add no empty height.
  int niveaux = 0;
  for (const Rectangle& r : rectangles) {
    niveaux = std::max(niveaux, r.profondeur + 1);
  }
  // An empty first profile is treated as none, because its total is a divisor below. Without it a
  // comparison is ignored too.
  const Cadre* avant =
      options.avant != nullptr && options.avant->echantillons > 0 ? options.avant : nullptr;
  const Comparaison* comparaison = avant != nullptr ? options.comparaison : nullptr;
  const bool par_compte =
      (comparaison != nullptr ? comparaison->grandeur : options.grandeur) == Grandeur::echantillons;
  const auto ecart_simple = [&](std::int64_t n_avant, std::int64_t n_apres) {
    return par_compte ? ecart_de_compte(n_avant, avant->echantillons, n_apres)
                      : ecart_de_part(n_avant, avant->echantillons, n_apres, racine.echantillons);
  };
  const std::string unite = !par_compte              ? " points"
                            : comparaison != nullptr ? " points of the first recordings' samples"
                                                     : " points of the first profile's samples";

  // In a differential graph, the frame of the first profile that matches
  // each frame drawn (null where there is none), its measured change across
  // recordings if any, and the largest change coloured.
  std::vector<const Cadre*> pareils(rectangles.size(), nullptr);
  std::vector<const EcartMesure*> mesures(rectangles.size(), nullptr);
  double ecart_max = 0;
  std::vector<std::string> legende;
  if (avant != nullptr) {
    std::vector<const Cadre*> pile;
    std::vector<const EcartMesure*> pile_mesures;
    for (std::size_t i = 0; i < rectangles.size(); i++) {
      const Rectangle& r = rectangles[i];
      // Cutting the stack to this frame's depth leaves its callers, with the direct one last. For
      // depths 0, 1, 2, 1 the last frame finds only the root there. This relies on callers coming
      // before their callees.
      pile.resize(static_cast<std::size_t>(r.profondeur));
      pile_mesures.resize(static_cast<std::size_t>(r.profondeur));
      const Cadre* dessous = pile.empty() ? nullptr : pile.back();
      // The roots are matched whatever their names. Once a caller has no match, the frames above
      // it have none either.
      pareils[i] = r.profondeur == 0    ? avant
                   : dessous == nullptr ? nullptr
                                        : appele_nomme(*dessous, r.cadre->nom);
      pile.push_back(pareils[i]);
      const std::int64_t n_avant = pareils[i] == nullptr ? 0 : pareils[i]->echantillons;
      if (comparaison == nullptr) {
        ecart_max = std::max(ecart_max, std::fabs(ecart_simple(n_avant, r.cadre->echantillons)));
        continue;
      }
      const EcartMesure* sous = pile_mesures.empty() ? nullptr : pile_mesures.back();
      mesures[i] = r.profondeur == 0 ? &comparaison->racine
                   : sous == nullptr ? nullptr
                                     : ecart_nomme(*sous, r.cadre->nom);
      pile_mesures.push_back(mesures[i]);
      // Only changes beyond the noise set the colour scale, so a large but uncertain one does not
      // pale the others.
      if (mesures[i] != nullptr && mesures[i]->au_dela_du_bruit) {
        ecart_max = std::max(ecart_max, std::fabs(mesures[i]->points.estimation));
      }
    }
    // A name whose frames together are narrower than the thinnest drawn
    // frame is listed with the gone: the picture cannot show it.
    const std::vector<Disparu> partis =
        disparus(*avant, racine, 100.0 * LARGEUR_MIN / largeur_utile);
    std::string ligne = comparaison != nullptr ? "Gone since the first recordings:"
                                               : "Gone since the first profile:";
    std::size_t listes = 0;
    // The list runs from the largest share down, so the first name under the threshold ends the
    // loop.
    while (listes < partis.size() && listes < LEGENDE_MAX && partis[listes].part >= PART_LEGENDE) {
      const Disparu& d = partis[listes];
      const std::string reste =
          d.part_apres > 0 ? ", now " + chiffres(d.part_apres) + "%, too small to draw" : "";
      const std::string morceau = " " + d.nom + " (" + nombre(d.part) + "%" + reste + "),";
      // Starts a new line before the one being built would pass the drawing's width. Names are not
      // broken, so a very long one can still run past it.
      if (static_cast<double>(ligne.size() + morceau.size()) * LARGEUR_CARACTERE > largeur_utile) {
        legende.push_back(ligne);
        ligne.clear();
      }
      ligne += morceau;
      listes++;
    }
    if (listes == partis.size()) {
      ligne += listes == 0 ? " none" : "";
      if (listes > 0) {
        ligne.pop_back();
      }
    } else {
      // The next entry has the largest share of those left out, which makes it the bound for all
      // the rest. It exists, as this branch is reached only with names remaining.
      ligne += (listes == 0 ? " " : " and ") + std::to_string(partis.size() - listes) +
               (listes == 0 ? "" : " more") + " of at most " + nombre(partis[listes].part) +
               "% each";
    }
    legende.push_back(ligne);
  }

  // Labels follow from the widths as written, which the script reads back
  // to redraw: both then cut a name at the same place.
  const auto largeur_ecrite = [](double largeur) {
    return std::strtod(nombre(largeur).c_str(), nullptr);
  };
  const auto a_nommer = [&racine](const Cadre& c) {
    return 100.0 * static_cast<double>(c.echantillons) >=
           PART_NOMMEE * static_cast<double>(racine.echantillons);
  };
  std::set<std::string> coupes;
  for (const Rectangle& r : rectangles) {
    // Keeps the names that carry enough samples and do not fit their frame. The set holds a name
    // once, however many of its frames are cut.
    if (a_nommer(*r.cadre) && etiquette(r.cadre->nom, largeur_ecrite(r.largeur)) != r.cadre->nom) {
      coupes.insert(r.cadre->nom);
    }
  }
  std::map<std::string, std::string> marques;
  std::vector<std::string> cle;
  if (!coupes.empty()) {
    std::map<std::string, std::int64_t> parts;
    std::multiset<std::string> chemin;
    compter_noms(racine, chemin, parts);
    std::vector<std::pair<std::int64_t, std::string>> ordre;
    std::transform(coupes.begin(), coupes.end(), std::back_inserter(ordre),
                   [&parts](const std::string& nom) { return std::make_pair(parts[nom], nom); });
    // The marks follow the shares: #1 goes to the cut name with the most samples, and ties stay in
    // name order.
    std::stable_sort(ordre.begin(), ordre.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string ligne = "Names cut short:";
    for (std::size_t i = 0; i < ordre.size(); i++) {
      const auto& [n, nom] = ordre[i];
      std::string marque = "#";
      marque += std::to_string(i + 1);
      marques[nom] = marque;
      std::string morceau = " ";
      morceau += marque;
      morceau += ' ';
      morceau += nom;
      morceau += " (";
      morceau += nombre(100.0 * static_cast<double>(n) / static_cast<double>(racine.echantillons));
      morceau += i + 1 < ordre.size() ? "%)," : "%)";
      if (static_cast<double>(ligne.size() + morceau.size()) * LARGEUR_CARACTERE > largeur_utile) {
        cle.push_back(ligne);
        ligne.clear();
      }
      ligne += morceau;
    }
    cle.push_back(ligne);
  }

  std::string bruit;
  if (comparaison != nullptr) {
    char confiance[16];
    std::snprintf(confiance, sizeof confiance, "%g%%", 100 * comparaison->confiance);
    bruit = std::to_string(comparaison->changes) + " of " + std::to_string(comparaison->cadres) +
            " frames changed beyond the noise (" + confiance + " simultaneous intervals, " +
            (comparaison->nb_avant == comparaison->nb_apres
                 ? std::to_string(comparaison->nb_apres) + " recordings each side"
                 : std::to_string(comparaison->nb_avant) + " recordings before, " +
                       std::to_string(comparaison->nb_apres) + " after") +
            (par_compte ? ", samples per recording)" : ")");
  }
  // The title's second line, when there is one, pushes the rest down.
  const double sous_titre = bruit.empty() ? 0 : HAUTEUR_CADRE;
  // Three levels without legend, subtitle or key give a top of 44, a root edge at 44 + 48 = 92 and
  // a height of 102.
  const double haut = HAUT + sous_titre + static_cast<double>(legende.size()) * HAUTEUR_CADRE;
  const double pied = haut + niveaux * HAUTEUR_CADRE;  // the root's lower edge
  const double hauteur =
      pied + (cle.empty() ? 0 : 4 + static_cast<double>(cle.size()) * HAUTEUR_CADRE) + MARGE;
  std::string entete = avec_separateurs(racine.echantillons) + " samples";
  if (avant != nullptr) {
    entete += (comparaison != nullptr ? " (first recordings: " : " (first profile: ") +
              avec_separateurs(avant->echantillons) +
              (par_compte ? "); red: more samples, blue: fewer samples"
                          : "); red: share grew, blue: share shrank") +
              (comparaison != nullptr ? ", grey: within the noise" : "");
  }
  entete += par_compte ? "; hover a frame for its name and change"
                       : "; hover a frame for its name and share";
  sortie << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << LARGEUR_IMAGE << "\" height=\""
         << hauteur << "\" viewBox=\"0 0 " << LARGEUR_IMAGE << " " << hauteur
         << "\" font-family=\"monospace\" font-size=\"" << TAILLE_POLICE << "\" data-marge=\""
         << MARGE << "\" data-largeur=\"" << largeur_utile << "\" data-caractere=\""
         << LARGEUR_CARACTERE << "\">\n"
         << "<style>g.f:hover rect{stroke:#000;stroke-width:1}g.f{cursor:pointer}"
         << "g.ancetre rect{opacity:.55;stroke:#777;stroke-dasharray:3 2}"
         << "g.trouve rect{fill:rgb(230,0,230)}.bouton{cursor:pointer;fill:#1a4fa0}"
         << ".bouton:hover{text-decoration:underline}</style>\n"
         << "<rect width=\"100%\" height=\"100%\" fill=\"#fbfbf4\"/>\n"
         << "<text x=\"" << LARGEUR_IMAGE / 2 << "\" y=\"24\" font-size=\"17\" "
         << "text-anchor=\"middle\">" << echapper_xml(titre) << "</text>\n";
  if (!bruit.empty()) {
    sortie << "<text id=\"bruit\" x=\"" << LARGEUR_IMAGE / 2 << "\" y=\"41\" font-size=\"13\" "
           << "text-anchor=\"middle\">" << echapper_xml(bruit) << "</text>\n";
  }
  // The zoom and search buttons are written hidden and shown by the script, so a viewer that runs
  // no scripts does not offer them.
  sortie << "<text id=\"details\" x=\"" << MARGE << "\" y=\"" << 38 + sous_titre
         << "\" fill=\"#555\">" << echapper_xml(entete) << "</text>\n"
         << "<text id=\"reset\" class=\"bouton\" x=\"" << MARGE
         << "\" y=\"24\" display=\"none\">Reset zoom</text>\n"
         << "<text id=\"chercher\" class=\"bouton\" x=\"" << LARGEUR_IMAGE - MARGE
         << "\" y=\"24\" text-anchor=\"end\" display=\"none\">Search</text>\n"
         << "<text id=\"trouve\" x=\"" << LARGEUR_IMAGE - MARGE << "\" y=\"" << 38 + sous_titre
         << "\" text-anchor=\"end\" fill=\"rgb(150,0,150)\"></text>\n";
  for (std::size_t i = 0; i < legende.size(); i++) {
    sortie << "<text class=\"legende\" x=\"" << MARGE << "\" y=\""
           << nombre(HAUT + sous_titre + static_cast<double>(i) * HAUTEUR_CADRE + 8)
           << "\" fill=\"#235\">" << echapper_xml(legende[i]) << "</text>\n";
  }
  sortie << "<g id=\"cadres\">\n";
  for (std::size_t i = 0; i < rectangles.size(); i++) {
    const Rectangle& r = rectangles[i];
    const Cadre& c = *r.cadre;
    const double part =
        100.0 * static_cast<double>(c.echantillons) / static_cast<double>(racine.echantillons);
    const double x = MARGE + r.x;
    // The root sits on the lower edge and each level of depth goes one row up.
    const double y = pied - (r.profondeur + 1) * HAUTEUR_CADRE;
    // The script takes the name to be what precedes the last " (" of this title, so nothing
    // appended below may contain that sequence.
    std::string titre_cadre = c.nom + " (" + avec_separateurs(c.echantillons) +
                              (c.echantillons == 1 ? " sample, " : " samples, ") + nombre(part) +
                              "%";
    std::string fond = couleur_de(c.nom);
    if (comparaison != nullptr) {
      const Intervalle p = mesures[i] == nullptr ? Intervalle{} : mesures[i]->points;
      titre_cadre += std::string("; ") + (pareils[i] == nullptr ? "new, " : "") +
                     signe(p.estimation) + unite + ", interval " + signe(p.bas) + " to " +
                     signe(p.haut);
      const bool change = mesures[i] != nullptr && mesures[i]->au_dela_du_bruit;
      // A change within the noise is passed as 0, which couleur_d_ecart paints grey.
      fond = couleur_d_ecart(change ? p.estimation : 0, ecart_max);
    } else if (avant != nullptr) {
      const std::int64_t n_avant = pareils[i] == nullptr ? 0 : pareils[i]->echantillons;
      const double ecart = ecart_simple(n_avant, c.echantillons);
      titre_cadre +=
          std::string("; ") + (pareils[i] == nullptr ? "new, " : "") + signe(ecart) + unite;
      fond = couleur_d_ecart(ecart, ecart_max);
    }
    titre_cadre += ")";
    const auto place = marques.find(c.nom);
    const std::string marque = place == marques.end() ? "" : place->second;
    // The optional piece closes the depth attribute and opens data-m, whose closing quote is the
    // one written next. A mark is "#" and digits, so it needs no escaping.
    sortie << "<g class=\"f\" data-n=\"" << c.echantillons << "\" data-d=\"" << r.profondeur
           << (marque.empty() ? "" : "\" data-m=\"" + marque) << "\"><title>"
           << echapper_xml(titre_cadre) << "</title><rect x=\"" << nombre(x) << "\" y=\""
           << nombre(y) << "\" width=\"" << nombre(r.largeur) << "\" height=\"" << HAUTEUR_CADRE - 1
           << "\" fill=\"" << fond << "\"/>";
    // Uses the rounded width again, as when the cut names were collected, so both passes agree on
    // which frames need a mark.
    const std::string texte = etiquette(c.nom, largeur_ecrite(r.largeur), marque);
    if (!texte.empty()) {
      sortie << "<text x=\"" << nombre(x + 3) << "\" y=\"" << nombre(y + 11.5) << "\">"
             << echapper_xml(texte) << "</text>";
    }
    sortie << "</g>\n";
  }
  // The script is a constant of this program: names never enter it, and it
  // reads them from the frames' escaped text.
  sortie << "</g>\n";
  for (std::size_t i = 0; i < cle.size(); i++) {
    sortie << "<text class=\"cle\" x=\"" << MARGE << "\" y=\""
           << nombre(pied + 4 + static_cast<double>(i) * HAUTEUR_CADRE + 12) << "\" fill=\"#235\">"
           << echapper_xml(cle[i]) << "</text>\n";
  }
  // CDATA lets the script keep its bare < and & characters. It must therefore never contain the
  // sequence that closes such a section.
  sortie << "<script type=\"text/ecmascript\"><![CDATA[" << SCRIPT << "]]></script>\n"
         << "</svg>\n";
}
