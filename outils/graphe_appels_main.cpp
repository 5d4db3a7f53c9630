// graphe_appels: reads a report of GNU gprof and writes its call graph in
// Graphviz's dot language.  See usage() for the arguments.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "graphe_appels.h"

namespace {

// Stands in for "-" in error messages, so that a fault names the stream and not a dash.
const char* const ENTREE_STANDARD = "standard input";
const char* const SORTIE_STANDARD = "standard output";

void usage(std::ostream& sortie) {
  sortie << "usage: graphe_appels [GPROF_REPORT [GRAPH.dot]]\n"
            "  or:  graphe_appels -h | --help | --version\n"
            "Reads a report of GNU gprof (with -b or not, -q, -c, -z, -T) and writes its call\n"
            "graph in Graphviz's dot language.  Without a file, or with \"-\", reads standard\n"
            "input and writes standard output.  The graph file is written whole or not at\n"
            "all: a failure leaves any previous file of that name as it was.\n"
            "Refused, with the reason: a report without a call graph, one cut short, one of\n"
            "another gprof (BSD, AIX, macOS) or in UTF-16, or with a line longer than "
         << GPROF_LIGNE_MAX << " bytes.\n";
}

// One line on stderr naming the file and the fault; the exit status.
int echec(const std::string& fichier, const std::string& faute) {
  std::cerr << "graphe_appels: " << fichier << ": " << faute << "\n";
  return 1;
}

// write() may take only part of the buffer, so the loop resumes at `ecrit` until all of it is
// gone; empty content succeeds without a call. On false, errno still holds write()'s error for the
// caller to report.
bool tout_ecrire(int fd, const std::string& contenu) {
  std::size_t ecrit = 0;
  while (ecrit < contenu.size()) {
    const ssize_t n = write(fd, contenu.data() + ecrit, contenu.size() - ecrit);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A return of 0 counts as failure too: retrying it could loop forever.
    if (n <= 0) {
      return false;
    }
    ecrit += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `contenu` to `chemin` through a temporary file of the same
// directory, renamed over it once whole.  A path that is not a regular file
// (a device, a pipe) is written in place.  Returns the fault, or "".
std::string ecrire_fichier(const std::string& chemin, const std::string& contenu) {
  struct stat etat {};
  // stat() follows symbolic links, so a link to a device is written in place too. A path that does
  // not exist fails stat() and takes the temporary-file route below.
  if (stat(chemin.c_str(), &etat) == 0 && !S_ISREG(etat.st_mode)) {
    const int fd = open(chemin.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
      return std::string("cannot open: ") + std::strerror(errno);
    }
    const bool ecrit = tout_ecrire(fd, contenu);
    // Saved before close(), which may overwrite errno; the message uses the write's error if the
    // write failed, close()'s otherwise.
    const int erreur = errno;
    if (close(fd) != 0 || !ecrit) {
      return std::string("cannot write: ") + std::strerror(ecrit ? errno : erreur);
    }
    return "";
  }
  // The same directory keeps both names on one file system, which rename() needs. mkstemp()
  // replaces the X's in this string, which then holds the real name for rename() and unlink().
  std::string provisoire = chemin + ".XXXXXX";
  const int fd = mkstemp(provisoire.data());
  if (fd < 0) {
    return std::string("cannot create: ") + std::strerror(errno);
  }
  // The mask can only be read by setting it, hence the second call to restore it. mkstemp()
  // creates the file with mode 0600; fchmod() below gives it the usual one: with a mask of 022,
  // 0666 becomes 0644.
  const mode_t masque = umask(0);
  umask(masque);
  bool ecrit = tout_ecrire(fd, contenu) && fchmod(fd, 0666 & ~masque) == 0;
  int erreur = errno;
  // The descriptor is closed even after a failed write, but only the first error is kept.
  if (close(fd) != 0 && ecrit) {
    ecrit = false;
    erreur = errno;
  }
  if (ecrit && rename(provisoire.c_str(), chemin.c_str()) != 0) {
    ecrit = false;
    erreur = errno;
  }
  if (!ecrit) {
    // `erreur` is already saved, so a failing unlink() cannot change the message.
    unlink(provisoire.c_str());
    return std::string("cannot write: ") + std::strerror(erreur);
  }
  return "";
}

}  // namespace

// Reads the whole report, then builds the whole graph in memory, and only then touches the output.
// Exits with 0 on success, 1 on a read, parse or write failure, 2 on bad arguments.
int main(int argc, char** argv) {
  std::string entree = "-";
  std::string sortie = "-";
  for (int i = 1; i < argc; i++) {
    const std::string argument = argv[i];
    if (argument == "--version") {
      std::cout << "graphe_appels (banque) " BANQUE_VERSION "\n";
      return 0;
    }
    if (argument == "-h" || argument == "--help") {
      usage(std::cout);
      return 0;
    }
    // A lone "-" has size 1 and passes as a file name; a third argument is refused.
    if ((argument.size() > 1 && argument[0] == '-') || i > 2) {
      usage(std::cerr);
      return 2;
    }
    (i == 1 ? entree : sortie) = argument;
  }

  LectureGprof lecture;
  const std::string nom_entree = entree == "-" ? ENTREE_STANDARD : entree;
  if (entree == "-") {
    lecture = lire_rapport_gprof(std::cin);
  } else {
    struct stat etat {};
    if (stat(entree.c_str(), &etat) != 0) {
      return echec(entree, std::string("cannot open: ") + std::strerror(errno));
    }
    if (S_ISDIR(etat.st_mode)) {
      return echec(entree, "cannot read: is a directory");
    }
    std::ifstream fichier(entree, std::ios::binary);
    if (!fichier) {
      return echec(entree, std::string("cannot open: ") + std::strerror(errno));
    }
    // peek() consumes nothing, so the parser still sees the first byte; bad() tells a failed read
    // from an empty file.
    if (fichier.peek() == std::ifstream::traits_type::eof()) {
      return echec(entree, fichier.bad() ? "cannot read" : "empty");
    }
    lecture = lire_rapport_gprof(fichier);
    // Tested before lecture.erreur: a read error stops the text early, and would otherwise be
    // reported as a fault of the report.
    if (fichier.bad()) {
      return echec(entree, "cannot read");
    }
  }
  if (!lecture.erreur.empty()) {
    return echec(nom_entree, lecture.erreur);
  }

  std::ostringstream dot;
  ecrire_dot(lecture.graphe, dot);
  if (sortie == "-") {
    if (!tout_ecrire(STDOUT_FILENO, dot.str())) {
      return echec(SORTIE_STANDARD, std::string("cannot write: ") + std::strerror(errno));
    }
    return 0;
  }
  const std::string faute = ecrire_fichier(sortie, dot.str());
  return faute.empty() ? 0 : echec(sortie, faute);
}
