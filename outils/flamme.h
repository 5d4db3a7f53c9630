#ifndef BANQUE_OUTILS_FLAMME_H_
#define BANQUE_OUTILS_FLAMME_H_

// Draws a flame graph from folded stacks, as perf's stackcollapse script
// writes them: one line per distinct stack, its frames from the outermost
// caller to the sampled function separated by ";", then a space and the
// number of samples.  Each frame is as wide as its share of the samples;
// callers stand below their callees.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "noms.h"

// A frame: a function at one place in the stacks, with the samples taken in
// it and in everything it called from there.
struct Cadre {
  std::string nom;
  std::int64_t echantillons = 0;
  std::vector<Cadre> appeles;  // in name order, one per name
};

// What lire_piles reads.  Lines past these limits are skipped, counted in
// LignesIgnorees; the limits keep memory and the depth of the tree, which
// every function below walks frame by frame, bounded whatever the input.
constexpr std::size_t PILES_LIGNE_MAX = std::size_t{1} << 20;     // bytes per line
constexpr std::size_t PILES_PROFONDEUR_MAX = 4096;                // frames per stack
constexpr std::int64_t PILES_CADRES_MAX = std::int64_t{1} << 20;  // frames in the tree
// A count or a total of samples is at most INT64_MAX.

// Lines that lire_piles skipped, by reason.
struct LignesIgnorees {
  std::int64_t sans_compte = 0;        // not ending with a positive count
  std::int64_t compte_trop_grand = 0;  // a count, or a total with it, past INT64_MAX
  std::int64_t trop_longues = 0;       // longer than PILES_LIGNE_MAX bytes
  std::int64_t trop_profondes = 0;     // more than PILES_PROFONDEUR_MAX frames
  std::int64_t trop_de_cadres = 0;     // new frames past PILES_CADRES_MAX
};

// Reads folded stacks into a tree whose root, named "all", holds every
// sample.  Frame names are shortened with nom_court, an empty one is named
// "[unknown]", and bytes that are not UTF-8 or are control characters become
// U+FFFD, so that names print as they are.  Frames that follow the same
// chain of names merge, however deep.  Lines that break a limit above are
// skipped whole and counted in *ignorees; empty lines are not counted.
// O(bytes read + frames read * log(callees per frame) + new frames * callees
// per frame).
Cadre lire_piles(std::istream& texte, LignesIgnorees* ignorees);

// As above, with every skipped line counted together in *ignorees.
Cadre lire_piles(std::istream& texte, std::int64_t* ignorees);

// One phrase per reason with skipped lines, as "3 line(s) without a sample
// count", in the order of LignesIgnorees.
std::vector<std::string> raisons(const LignesIgnorees& ignorees);

// Returns the number of frames above the root on the deepest stack.
// O(frames of the tree).
int profondeur(const Cadre& racine);

// A frame placed on the picture.
struct Rectangle {
  const Cadre* cadre = nullptr;
  int profondeur = 0;  // 0 for the root
  double x = 0;        // from the left edge of the root
  double largeur = 0;
};

// Places every frame: the root spans `largeur`, each frame is as wide as its
// share of the root's samples, callees side by side in name order from their
// caller's left edge.  A frame narrower than `largeur_min` is left out with
// everything above it.  Callers come before their callees.
// O(frames of the tree).
std::vector<Rectangle> disposer(const Cadre& racine, double largeur, double largeur_min);

// Returns the fill colour of a function: the same name always gets the same
// warm colour, whatever else the graph holds.  O(length of nom).
std::string couleur_de(const std::string& nom);

// Returns `texte` with the characters that XML gives a meaning escaped.
std::string echapper_xml(const std::string& texte);

// Returns the tree with every run of consecutive frames of the same name made
// one frame, which keeps what the whole run called above it: "a;b;b;b;c"
// reads as "a;b;c", while "a;b;c;b;c" stays as it is.  Each stack keeps its
// samples.  O(frames of the tree * callees per frame).
Cadre fusionner_recursion(const Cadre& racine);

// The mark that perf's stackcollapse script puts at the end of the kernel's
// function names when asked to (its --kernel option).
inline constexpr const char* MARQUE_NOYAU = "_[k]";

// Returns the tree with the kernel's frames, those whose names end with
// MARQUE_NOYAU, folded into their entry points: the kernel frame nearest
// user space keeps the samples of everything above it, and nothing stands
// on it.  An entry reached from different callers stays one frame per
// caller.  Each stack keeps its samples.  O(frames of the tree).
Cadre replier_noyau(const Cadre& racine);

// The frame on which enraciner puts the stacks that hold no frame `nom`.
std::string hors_de(const std::string& nom);

// Returns the tree with every stack that holds a frame named `nom` cut below
// the lowest such frame: those frames stand on the root, one frame however
// many callers they had, with everything they called.  Every other stack
// (start-up, exit, the kernel's work before the program runs, a stack cut
// short) stands whole on one frame named hors_de(nom).  Each stack keeps
// its samples.  O(frames of the tree * callees per frame).
Cadre enraciner(const Cadre& racine, const std::string& nom);

// Returns the tree of the reversed stacks: the root's callees are the
// functions in which samples were taken (their self time), and each frame's
// callers stand above it.  The root keeps every sample.
// O(frames of the tree * depth).
Cadre inverser(const Cadre& racine);

// Returns the label that fits in a frame `largeur` pixels wide: the whole
// name, else its start followed by "..", else "" when fewer than three
// characters fit.  With a `marque` (as "#2"), a name that does not fit shows
// as much of its start as fits followed by the mark, else "" when the mark
// alone does not fit.  A multi-byte UTF-8 character is never cut.
// O(length of nom).
std::string etiquette(const std::string& nom, double largeur, const std::string& marque = "");

// Returns the change, in points, of the frame's share of samples from
// `avant` to `apres`, each share against its own profile's total: positive
// when it grew.  REQUIRES: both totals are positive.  O(1).
double ecart_de_part(std::int64_t avant, std::int64_t total_avant, std::int64_t apres,
                     std::int64_t total_apres);

// Returns the change of the frame's samples from `avant` to `apres`, in
// points of `total_avant`, the first profile's samples: positive when it
// grew.  REQUIRES: total_avant > 0.  O(1).
double ecart_de_compte(std::int64_t avant, std::int64_t total_avant, std::int64_t apres);

// Returns the fill of a frame whose share changed by `ecart` points, when
// the largest change on the picture is `ecart_max` points: red for a share
// that grew, blue for one that shrank, deeper as the change nears the
// largest, pale grey for none.  O(1).
std::string couleur_d_ecart(double ecart, double ecart_max);

// A function of the first profile that the second one no longer holds, or
// holds too few samples of to be seen.
struct Disparu {
  std::string nom;
  double part = 0;        // percent of the first profile's samples, each sample once
  double part_apres = 0;  // the same in the second profile: 0 when it is gone
};

// Returns the names found in `avant` whose share of `apres` (percent) is
// below `part_visible`, or zero when `part_visible` is zero: gone, or too
// small to draw.  Largest share in `avant` first.
// O(frames of both trees * depth).
std::vector<Disparu> disparus(const Cadre& avant, const Cadre& apres, double part_visible = 0);

// Returns the tree of the stacks of every profile together, each stack with
// the sum of its samples: frames of the same chain of names merge.  The
// root is named "all".  REQUIRES: the profiles' samples sum to at most
// INT64_MAX.  O(frames of all the trees * callees per frame).
Cadre additionner(const std::vector<Cadre>& profils);

// The base of two profiles' heaviest stacks.  A heaviest stack goes from the
// root to each frame's callee of most samples, the first in name order
// among equals.
struct Racines {
  std::string avant;  // the first frame of the first profile's heaviest stack, "" for none
  std::string apres;  // the same in the second profile
  // When those two differ, the first frame of the second profile's heaviest
  // stack, from the root up, whose name the first profile's heaviest stack
  // holds too; else "".
  std::string commune;
};

// Returns where the heaviest stacks of `avant` and `apres` start, and the
// frame at which enraciner lines them up when they start differently.
// O(depth of the heaviest stacks * callees per frame).
Racines racines(const Cadre& avant, const Cadre& apres);

// Returns the p-quantile of Student's t distribution with `degres` degrees
// of freedom, whole or not, to about 1e-10 relative.
// REQUIRES: 0 < p < 1, degres > 0.  O(log |quantile| + 40) evaluations of
// the distribution, each of at most a thousand steps.
double quantile_student(double p, double degres);

// An estimate and its interval, in the estimate's unit.
struct Intervalle {
  double estimation = 0;
  double bas = 0;
  double haut = 0;
};

// Returns mean(apres) - mean(avant) with Welch's two-sided interval at level
// `confiance`, which does not assume that both sides vary alike.  When
// neither side varies at all, the interval is the difference alone.
// REQUIRES: at least two values each side, 0 < confiance < 1.
// O(values) and one quantile_student.
Intervalle intervalle_welch(const std::vector<double>& avant, const std::vector<double>& apres,
                            double confiance);

// What a differential graph compares, frame by frame.
enum class Grandeur {
  // The frame's share of its recording's samples.  Shares add up to the
  // whole: when one function gets slower, every other one's share shrinks.
  part,
  // The frame's samples, in points of the first side's mean total of
  // samples per recording.  Only for recordings that each cover the same
  // work at the same sampling rate, where samples stand for CPU time: then
  // a function made slower changes itself and its callers, nothing else.
  echantillons,
};

// The change of a frame between two sets of recordings: of its share, each
// against its own recording's total, or of its samples per recording.
struct EcartMesure {
  std::string nom;
  // Mean after less mean before, in points: of share, or, for
  // Grandeur::echantillons, of the first recordings' mean total of samples.
  Intervalle points;
  bool au_dela_du_bruit = false;     // the interval leaves 0 out
  std::vector<EcartMesure> appeles;  // in name order, one per name
};

// What comparer finds.
struct Comparaison {
  // Shaped like all the recordings' trees together: a frame of any
  // recording has its place, reached by the same chain of names.  Compared
  // by share, the root's change is 0; by samples, the root is measured, and
  // counted in `cadres`, as any frame.
  EcartMesure racine;
  Grandeur grandeur = Grandeur::part;
  std::int64_t cadres = 0;   // frames with samples in some recording, the root by share aside
  std::int64_t changes = 0;  // of those, the ones changed beyond the noise
  std::size_t nb_avant = 0;  // recordings each side
  std::size_t nb_apres = 0;
  double confiance = 0;  // that every interval holds at once
};

// Compares the recordings `avant` with the recordings `apres` frame by
// frame, by `grandeur`, with intervals that hold together: each is Welch's,
// at level 1 - (1 - confiance) / Comparaison::cadres, so that all of them
// hold the true changes at once with probability about `confiance` or more.
// REQUIRES: at least two recordings each side, each with samples;
// 0 < confiance < 1.  O(frames of all the trees * callees per frame +
// frames of the comparison * (recordings + quantile_student)).
Comparaison comparer(const std::vector<Cadre>& avant, const std::vector<Cadre>& apres,
                     double confiance = 0.95, Grandeur grandeur = Grandeur::part);

// How ecrire_svg draws the graph.
struct OptionsSvg {
  // When set, a differential graph: each frame of the drawn tree is coloured
  // by its change, by `grandeur`, against the frame of the same chain of
  // names in this tree, and the names it alone holds are listed under the
  // title.
  const Cadre* avant = nullptr;
  // ecart_de_part or ecart_de_compte; a `comparaison` says its own.
  Grandeur grandeur = Grandeur::part;
  // When set as well, the drawn tree is the second recordings together and
  // `avant` the first ones together: each frame is coloured by its change in
  // this comparison, grey where its interval holds 0, and its title gives
  // the change and the interval; a second line of the title says how many
  // frames changed beyond the noise.
  const Comparaison* comparaison = nullptr;
};

// The share of samples (percent) from which every frame can be named on the
// picture without hovering it.
constexpr double PART_NOMMEE = 3;

// Writes the flame graph as one self-contained SVG picture that loads
// nothing from elsewhere.  Each frame has a <title> that gives its name,
// samples and share; a frame too narrow for its name shows the label that
// etiquette gives.  A function with a frame of at least PART_NOMMEE percent
// of the samples too narrow for its name gets a mark, "#1" for the largest
// share of the function's samples, "#2" next, which every frame of it too
// narrow for its name shows after the start of the name; a key under the
// graph gives each mark with the function's whole name and share of
// samples, each sample once.  Names appear only as escaped text, never as
// markup or script.  The picture's own script, run by a browser, zooms on a
// clicked frame (Reset zoom or Escape to undo), searches a regular
// expression (the Search control, Ctrl-F or "/") and reports the share of
// samples with at least one matching frame, and shows the hovered frame in a
// details line; with scripts off, the picture reads the same without them.
// A zoomed frame wide enough for its name shows it whole, and the key stays
// that of the whole graph.
// O(frames of the tree), and O(frames * depth) for the key's shares.
void ecrire_svg(const Cadre& racine, const std::string& titre, std::ostream& sortie);
void ecrire_svg(const Cadre& racine, const std::string& titre, std::ostream& sortie,
                const OptionsSvg& options);

#endif  // BANQUE_OUTILS_FLAMME_H_
