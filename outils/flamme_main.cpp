// flamme: reads folded stacks and writes a flame graph as SVG.  See USAGE.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "flamme.h"

namespace {

// Turns a command line and one or more folded-stack recordings into a single SVG. Control runs
// through main: analyser fills Arguments, lire_profils builds one tree per recording, vue puts
// every tree through the same transformations, and the finished text goes to standard output or
// through ecrire_fichier. The second side's trees are added up and drawn; the first side's serve
// only for comparison. Kernel folding must come before racine_choisie, which picks the common root
// from the folded trees. Runtime failures are reported by erreur and end with status 1, bad
// command lines with 2.
constexpr const char* USAGE =
    "usage: flamme [OPTION]... [FOLDED]\n"
    "  or:  flamme [OPTION]... --diff FIRST... [FOLDED]...\n"
    "Draws a flame graph of the folded stacks in FOLDED (standard input when\n"
    "absent) as one SVG picture, on standard output or in the -o file.\n"
    "\n"
    "Options:\n"
    "  -o FILE          write the picture to FILE: to a temporary file beside it,\n"
    "                   renamed at the end, so that a failure leaves FILE as it was\n"
    "  -t, --title TEXT\n"
    "                   the picture's title (default: \"Flame graph\")\n"
    "  --merged         merge recursion: a run of consecutive frames of the same\n"
    "                   name becomes one frame, which keeps what the run called\n"
    "  --inverted       reverse the stacks: the functions where samples were\n"
    "                   taken stand on the root, their callers above them\n"
    "  --diff FIRST     differential graph: draw FOLDED, each frame coloured by\n"
    "                   the change of its share of samples against FIRST (red\n"
    "                   grew, blue shrank); the functions of FIRST that FOLDED\n"
    "                   no longer holds are listed under the title.\n"
    "                   Recordings of each version, at least two each side:\n"
    "                   --diff once per FIRST recording and one FOLDED per\n"
    "                   second recording.  The FOLDED recordings are drawn\n"
    "                   together; a frame's change is its mean share in them\n"
    "                   less its mean share in the FIRST ones, with Welch's\n"
    "                   interval, all frames' intervals holding together 95%\n"
    "                   of the time (Bonferroni).  A frame is red or blue only\n"
    "                   when its interval leaves out 0, else grey; the title\n"
    "                   says how many frames changed beyond the noise\n"
    "  --counts         with --diff, compare each frame's samples per recording\n"
    "                   rather than its share, for recordings that each cover\n"
    "                   the same work (the same runs of each command, at the\n"
    "                   same sampling rate), where samples stand for CPU time:\n"
    "                   a function made slower then leaves the others grey,\n"
    "                   where their shares would shrink.  A change is given in\n"
    "                   points of the FIRST recordings' mean total of samples\n"
    "                   (red: more samples, blue: fewer), with intervals as\n"
    "                   above when there are several recordings each side\n"
    "  --root FUNCTION  cut every stack that holds FUNCTION below its lowest\n"
    "                   FUNCTION frame, which stands on the root; the stacks\n"
    "                   without it stand whole on one frame, [outside FUNCTION].\n"
    "                   With --diff, both profiles are cut: stacks that began\n"
    "                   differently (at _start or not) line up\n"
    "  --keep-roots     with --diff, compare the stacks from their own roots.\n"
    "                   By default, when the heaviest stacks of the two sides\n"
    "                   start with different frames, every recording is cut\n"
    "                   as by --root at the first frame of the second side's\n"
    "                   heaviest stack that the first side's also holds, and\n"
    "                   standard error says so; --root wins over both\n"
    "  --fold-kernel    fold the kernel's frames (names ending in _[k], as\n"
    "                   perf's stackcollapse.py --kernel marks them) into their\n"
    "                   entry: the kernel frame nearest user space (a system\n"
    "                   call's or a page fault's entry) keeps all above it\n"
    "  -h, --help       print this text and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Folded stacks: one line per stack, frames from the outermost caller to the\n"
    "sampled function separated by ';', a space, then the number of samples.\n"
    "Lines that do not end with a positive count are skipped, with a warning.\n"
    "Limits, past which a line is skipped, with a warning: 1048576 bytes per\n"
    "line, 4096 frames per stack, 1048576 distinct frames in all, and counts\n"
    "whose total stays within 9223372036854775807 samples.\n"
    "\n"
    "In a browser, click a frame to zoom on it (Reset zoom or Escape to undo);\n"
    "Search, Ctrl-F or / asks for a regular expression and shows the share of\n"
    "samples with a matching frame.\n"
    "\n"
    "Exit status: 0 when the picture is written, 1 on any error (one line on\n"
    "standard error), 2 on a bad command line.\n";

// The help text spells these limits out in digits, so changing a constant stops the build here
// until USAGE and this check are changed with it.
static_assert(PILES_LIGNE_MAX == 1048576 && PILES_PROFONDEUR_MAX == 4096 &&
                  PILES_CADRES_MAX == 1048576,
              "USAGE states the reader's limits");

// Filled by analyser and only read afterwards. Once analyser has returned -1, entrees holds at
// least one element, and an empty avants means a plain graph, not a differential one.
struct Arguments {
  std::vector<std::string> entrees;  // "" for standard input
  std::string sortie;                // "" for standard output
  // With one element, main passes the first tree alone to the drawing; with two or more it also
  // calls comparer, and analyser then requires at least two entrees.
  std::vector<std::string> avants;   // the first recordings of a differential graph
  std::string titre = "Flame graph";
  // Since analyser refuses an empty --root value, "" here can only mean that the option was not
  // given.
  std::string racine;  // the function every stack is cut below, or ""
  bool noyau_replie = false;
  bool fusion = false;
  bool inverse = false;
  bool racines_gardees = false;
  bool par_compte = false;
};

// Returns the exit status 1 so that a caller can report and leave in one statement; the functions
// that return bool ignore the value.
int erreur(const std::string& qui, const std::string& quoi) {
  std::cerr << "flamme: " << qui << ": " << quoi << "\n";
  return 1;
}

// Reads one profile into *racine; on failure, says why and returns false.
bool lire_profil(const std::string& chemin, Cadre* racine) {
  const std::string nom = chemin.empty() ? "standard input" : chemin;
  std::ifstream fichier;
  if (!chemin.empty()) {
    std::error_code ec;
    // Opening a directory for reading can succeed on Linux and fail only at the first read, so it
    // is tested by itself. The error_code overload does not throw: if the path cannot be examined
    // it gives false, and the open below reports the reason.
    if (std::filesystem::is_directory(chemin, ec)) {
      erreur(nom, "is a directory, not a file of folded stacks");
      return false;
    }
    fichier.open(chemin);
    if (!fichier) {
      erreur(nom, std::string("cannot open: ") + std::strerror(errno));
      return false;
    }
  }
  std::istream& texte = chemin.empty() ? std::cin : fichier;
  LignesIgnorees ignorees;
  *racine = lire_piles(texte, &ignorees);
  // bad() tells a real read failure from the ordinary end of input, which sets only eof and fail.
  // It is tested before the sample count, so that a failed read is not reported as an empty file.
  if (texte.bad()) {
    erreur(nom, "read error");
    return false;
  }
  std::string pourquoi;
  for (const std::string& raison : raisons(ignorees)) {
    pourquoi += (pourquoi.empty() ? "" : ", ") + raison;
  }
  // A profile without samples is an error, and the reasons for skipping tell the two cases apart:
  // with none the input was empty, otherwise it had lines but none of them counted.
  if (racine->echantillons == 0) {
    erreur(nom, pourquoi.empty() ? "empty: no folded stacks"
                                 : "no valid folded stack (" + pourquoi + ")");
    return false;
  }
  // At least one sample was read by now, so skipped lines only earn a warning and the profile is
  // kept.
  if (!pourquoi.empty()) {
    std::cerr << "flamme: " << nom << ": skipped " << pourquoi << "\n";
  }
  return true;
}

// write may take fewer bytes than asked, so the loop resumes at offset `fait`: for 10 bytes, if
// the first call takes 6, the next one gets the last 4. A call interrupted by a signal is retried,
// and a failed one leaves its cause in errno for ecrire_fichier.
bool ecrire_tout(int fd, const std::string& texte) {
  std::size_t fait = 0;
  while (fait < texte.size()) {
    const ssize_t n = ::write(fd, texte.data() + fait, texte.size() - fait);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    fait += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the picture to `chemin`.  A regular file (or a new one) is written
// beside it under a temporary name, then renamed over it; anything else,
// such as a device, is written in place.
int ecrire_fichier(const std::string& chemin, const std::string& image) {
  struct stat etat {};
  // A failing stat, as for a file that does not exist yet, falls through to the temporary-file
  // path below.
  if (::stat(chemin.c_str(), &etat) == 0 && !S_ISREG(etat.st_mode)) {
    const int fd = ::open(chemin.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      return erreur(chemin, std::string("cannot open for writing: ") + std::strerror(errno));
    }
    const bool ecrit = ecrire_tout(fd, image);
    // close may overwrite errno, so the cause of a failed write is saved first.
    const int errno_ecriture = errno;
    // close stands first in the condition so that it runs even after a failed write. If the write
    // succeeded, the failure is close's own and errno still holds it.
    if (::close(fd) != 0 || !ecrit) {
      return erreur(chemin,
                    std::string("write failed: ") + std::strerror(ecrit ? errno : errno_ecriture));
    }
    return 0;
  }
  const std::filesystem::path cible(chemin);
  // The temporary file must be in the target's own directory, because rename cannot cross file
  // systems. A bare name such as "a.svg" has no parent path, hence ".".
  const std::filesystem::path dossier =
      cible.has_parent_path() ? cible.parent_path() : std::filesystem::path(".");
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "." + name.
  std::string cache = ".";
  cache += cible.filename().string();
  // mkstemp requires the six X at the very end and replaces them: "out/a.svg" gives the template
  // "out/.a.svg.XXXXXX".
  cache += ".XXXXXX";
  std::string modele = (dossier / cache).string();
  // mkstemp writes the chosen name back into its argument, so it needs a writable buffer ending in
  // a null byte.
  std::vector<char> nom_temporaire(modele.begin(), modele.end());
  nom_temporaire.push_back('\0');
  const int fd = ::mkstemp(nom_temporaire.data());
  if (fd < 0) {
    return erreur(chemin, std::string("cannot create the picture in ") + dossier.string() + ": " +
                              std::strerror(errno));
  }
  const std::string temporaire(nom_temporaire.data());
  // The umask can be read only by setting it, so it is set to 0 and put back at once. mkstemp
  // creates the file readable by its owner alone; with a mask of 022 the fchmod below gives it
  // 0644, as for an ordinarily created file.
  const mode_t masque = ::umask(0);
  ::umask(masque);
  bool ecrit = ::fchmod(fd, 0666 & ~masque) == 0 && ecrire_tout(fd, image);
  int errno_ecriture = errno;
  // The descriptor is closed in every case, but close's error counts only when all went well
  // before, so that the first cause is the one reported.
  if (::close(fd) != 0 && ecrit) {
    ecrit = false;
    errno_ecriture = errno;
  }
  // The rename comes only after a complete write and a successful close, so the target name never
  // points at a partial picture.
  if (!ecrit || std::rename(temporaire.c_str(), chemin.c_str()) != 0) {
    // When `ecrit` is true it was the rename that failed, and its errno must be copied before
    // remove can change it.
    const int cause = ecrit ? errno : errno_ecriture;
    std::remove(temporaire.c_str());
    return erreur(chemin, std::string("write failed: ") + std::strerror(cause));
  }
  return 0;
}

// Parses the command line into *a; returns -1 to go on, else the exit status.
int analyser(int argc, char** argv, Arguments* a) {
  // Input names wait here until all options are read, since how many are allowed depends on a
  // --diff that may come after them.
  std::vector<std::string> libres;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    const bool avec_valeur =
        arg == "-o" || arg == "-t" || arg == "--title" || arg == "--diff" || arg == "--root";
    // Checked ahead of the option branches, so that each argv[++i] below stays in bounds. Only
    // --root refuses an empty value, because an empty racine stands for no cut.
    if (avec_valeur && (i + 1 >= argc || (arg == "--root" && argv[i + 1][0] == '\0'))) {
      std::cerr << "flamme: " << arg << " needs a value\n" << USAGE;
      return 2;
    }
    if (arg == "--version") {
      std::cout << "flamme (banque) " BANQUE_VERSION "\n";
      return 0;
    }
    if (arg == "-h" || arg == "--help") {
      std::cout << USAGE;
      std::cout.flush();
      return std::cout ? 0 : erreur("standard output", "write failed");
    }
    if (arg == "-o") {
      a->sortie = argv[++i];
    } else if (arg == "-t" || arg == "--title") {
      a->titre = argv[++i];
    } else if (arg == "--diff") {
      a->avants.emplace_back(argv[++i]);
    } else if (arg == "--root") {
      a->racine = argv[++i];
    } else if (arg == "--counts") {
      a->par_compte = true;
    } else if (arg == "--keep-roots") {
      a->racines_gardees = true;
    } else if (arg == "--fold-kernel") {
      a->noyau_replie = true;
    } else if (arg == "--merged") {
      a->fusion = true;
    } else if (arg == "--inverted") {
      a->inverse = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and so does not come here; it joins the input names and stands for
      // standard input.
      std::cerr << "flamme: unknown option " << arg << "\n" << USAGE;
      return 2;
    } else {
      libres.push_back(arg);
    }
  }
  if (libres.size() > 1 && a->avants.empty()) {
    std::cerr << "flamme: one input file at most, unless compared with --diff\n" << USAGE;
    return 2;
  }
  if (a->par_compte && a->avants.empty()) {
    std::cerr << "flamme: --counts compares recordings: it needs --diff\n" << USAGE;
    return 2;
  }
  // With no file named, standard input still counts as one recording: two --diff and no FOLDED
  // make 2 against 1, which is refused.
  const std::size_t nb_apres = std::max<std::size_t>(1, libres.size());
  if (a->avants.size() > 1 || nb_apres > 1) {
    if (a->avants.size() < 2 || nb_apres < 2) {
      std::cerr << "flamme: --diff compares one recording with one, or at least two with at "
                   "least two, not "
                << a->avants.size() << " with " << nb_apres << "\n"
                << USAGE;
      return 2;
    }
  }
  // Standard input can be consumed only once, so a second "-" would find nothing left to read.
  if (std::count(libres.begin(), libres.end(), "-") > 1) {
    std::cerr << "flamme: standard input given more than once\n" << USAGE;
    return 2;
  }
  for (const std::string& libre : libres) {
    a->entrees.push_back(libre == "-" ? "" : libre);
  }
  if (a->entrees.empty()) {
    a->entrees.emplace_back();
  }
  return -1;
}

// Reads every recording of `chemins` into *profils, each under the total of
// samples a tree may hold; on failure, says why and returns false.
bool lire_profils(const std::vector<std::string>& chemins, std::vector<Cadre>* profils) {
  std::int64_t total = 0;
  for (const std::string& chemin : chemins) {
    Cadre profil;
    if (!lire_profil(chemin, &profil)) {
      return false;
    }
    // Compared by subtraction because the sum itself could overflow: if `total` is 5 below the
    // maximum, a profile of 6 samples is refused and one of 5 accepted. This keeps the total
    // within range when ensemble adds the trees up.
    if (profil.echantillons > std::numeric_limits<std::int64_t>::max() - total) {
      erreur(chemin.empty() ? "standard input" : chemin,
             "the recordings together hold more than " +
                 std::to_string(std::numeric_limits<std::int64_t>::max()) + " samples");
      return false;
    }
    total += profil.echantillons;
    profils->push_back(std::move(profil));
  }
  return true;
}

// All the recordings of one side as one tree.
Cadre ensemble(const std::vector<Cadre>& profils) {
  return profils.size() == 1 ? profils[0] : additionner(profils);
}

// The tree drawn, from the tree read with its kernel folded as asked; every
// recording of a differential graph goes through it.
Cadre vue(const Cadre& lu, const Arguments& a, const std::string& racine) {
  // The cut comes first and the inversion last: cutting below a function relies on callers
  // standing nearer the root, which inverser reverses.
  Cadre v = racine.empty() ? lu : enraciner(lu, racine);
  if (a.fusion) {
    v = fusionner_recursion(v);
  }
  return a.inverse ? inverser(v) : v;
}

// The function every recording is cut below: --root's, else, unless
// --keep-roots, where the two sides' heaviest stacks meet when they start
// differently.
std::string racine_choisie(const std::vector<Cadre>& avants, const std::vector<Cadre>& apres,
                           const Arguments& a) {
  // With --keep-roots alone a.racine is empty, so this returns no cut; a --root value is returned
  // whatever the other options say, even without --diff.
  if (!a.racine.empty() || a.avants.empty() || a.racines_gardees) {
    return a.racine;
  }
  const Racines r = racines(ensemble(avants), ensemble(apres));
  if (r.avant.empty() || r.apres.empty() || r.avant == r.apres) {
    return "";
  }
  std::cerr << "flamme: roots differ (" << r.avant << ", " << r.apres << "); "
            << (r.commune.empty() ? "their heaviest stacks share no frame, both drawn whole"
                                  : "both cut at " + r.commune)
            << "\n";
  // May be empty when the heaviest stacks share no frame; vue then leaves every tree whole.
  return r.commune;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  const int statut = analyser(argc, argv, &a);
  // Zero also stops here: it is the status after --help or --version.
  if (statut >= 0) {
    return statut;
  }
  std::vector<Cadre> apres;
  std::vector<Cadre> avants;
  if (!lire_profils(a.entrees, &apres) || !lire_profils(a.avants, &avants)) {
    return 1;
  }
  if (a.noyau_replie) {
    for (std::vector<Cadre>* cote : {&apres, &avants}) {
      std::transform(cote->begin(), cote->end(), cote->begin(), replier_noyau);
    }
  }
  // Chosen once for both sides and before any cutting, so that all recordings are cut at the same
  // function.
  const std::string racine = racine_choisie(avants, apres, a);
  for (std::vector<Cadre>* cote : {&apres, &avants}) {
    std::transform(cote->begin(), cote->end(), cote->begin(),
                   [&](const Cadre& p) { return vue(p, a, racine); });
  }
  OptionsSvg options;
  // options keeps only the address of this tree, so it needs a named variable that lives until
  // ecrire_svg returns; the same holds for `comparaison` below.
  const Cadre premier = avants.empty() ? Cadre{} : ensemble(avants);
  if (!avants.empty()) {
    options.avant = &premier;
  }
  options.grandeur = a.par_compte ? Grandeur::echantillons : Grandeur::part;
  Comparaison comparaison;
  // Intervals need several recordings on each side, which analyser has ensured. One against one
  // leaves options.comparaison unset.
  if (avants.size() > 1) {
    comparaison = comparer(avants, apres, 0.95, options.grandeur);
    options.comparaison = &comparaison;
  }
  // The whole picture is built in memory first, so no output is opened or written before the
  // drawing is complete.
  std::ostringstream image;
  ecrire_svg(ensemble(apres), a.titre, image, options);
  if (!a.sortie.empty()) {
    return ecrire_fichier(a.sortie, image.str());
  }
  std::cout << image.str();
  std::cout.flush();
  // Buffered output may fail only when it is flushed, for instance on a full disk, so both the C++
  // stream and the C stream beneath it are checked before success is reported.
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return erreur("standard output", std::string("write failed: ") + std::strerror(errno));
  }
  return 0;
}
