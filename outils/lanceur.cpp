// lanceur: runs a command and writes what the kernel charged to it alone.
//
//   lanceur FILE COMMAND [ARG]...
//
// A process started by a large one (a Python script) inherits, in the
// kernel's accounting, the peak memory of its parent's image at exec time:
// a 1 MB program would show the script's 20 MB.  Started from this small
// program instead, the command's peak memory is its own, give or take this
// program's few hundred kilobytes.  FILE gets one line:
//   "<user s> <system s> <peak resident bytes> <minor faults> <major faults>"
// The exit status is the command's, or 128 + the signal that killed it;
// 127 when it cannot start, 125 on a usage or write error.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int STATUT_USAGE = 125;
constexpr int STATUT_INTROUVABLE = 127;
constexpr int DECALAGE_SIGNAL = 128;

double secondes(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lanceur FILE COMMAND [ARG]...\n");
    return STATUT_USAGE;
  }
  const pid_t enfant = fork();
  if (enfant < 0) {
    std::fprintf(stderr, "lanceur: fork: %s\n", std::strerror(errno));
    return STATUT_USAGE;
  }
  if (enfant == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "lanceur: cannot run %s: %s\n", argv[2], std::strerror(errno));
    _exit(STATUT_INTROUVABLE);
  }
  int statut = 0;
  rusage usage{};
  while (wait4(enfant, &statut, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "lanceur: wait4: %s\n", std::strerror(errno));
      return STATUT_USAGE;
    }
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr ||
      std::fprintf(f, "%.6f %.6f %ld %ld %ld\n", secondes(usage.ru_utime), secondes(usage.ru_stime),
                   usage.ru_maxrss * 1024L, usage.ru_minflt, usage.ru_majflt) < 0 ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "lanceur: cannot write %s: %s\n", argv[1], std::strerror(errno));
    return STATUT_USAGE;
  }
  if (WIFSIGNALED(statut)) {
    return DECALAGE_SIGNAL + WTERMSIG(statut);
  }
  return WEXITSTATUS(statut);
}
