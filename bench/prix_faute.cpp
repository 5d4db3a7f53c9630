// prix_faute: one half of a measure of what a page fault costs on this
// machine.  See USAGE.  Timed from outside, as whole processes: the two
// modes differ only by the first touches of fresh pages, so the difference of
// their CPU times over the difference of their page faults is the price of
// one fault, its page's zeroing, mapping and freeing included.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* USAGE =
    "usage: prix_faute neuves|aucune [PAGES]\n"
    "Maps PAGES (default 20000) ordinary pages and writes PAGES bytes:\n"
    "  neuves  one byte into each page, each the first touch of a fresh page\n"
    "  aucune  all of them into the first page, which faults once\n"
    "then prints the number of fresh pages touched: \"Pages neuves : N\".\n";

constexpr std::size_t PAGES_PAR_DEFAUT = 20000;

int usage() {
  std::fputs(USAGE, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    return usage();
  }
  const bool neuves = std::strcmp(argv[1], "neuves") == 0;
  if (!neuves && std::strcmp(argv[1], "aucune") != 0) {
    return usage();
  }
  std::size_t pages = PAGES_PAR_DEFAUT;
  if (argc == 3) {
    char* fin = nullptr;
    const unsigned long long n = std::strtoull(argv[2], &fin, 10);
    if (fin == argv[2] || *fin != '\0' || n == 0 || n > (std::size_t{1} << 24)) {
      return usage();
    }
    pages = static_cast<std::size_t>(n);
  }
  const auto taille_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* carte = mmap(nullptr, pages * taille_page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (carte == MAP_FAILED) {
    std::perror("prix_faute: mmap");
    return 1;
  }
  // A huge page would take 512 first touches in one fault.
  madvise(carte, pages * taille_page, MADV_NOHUGEPAGE);
  auto* octets = static_cast<volatile unsigned char*>(carte);
  // The page size is a power of two: in aucune, i & masque stays in the first.
  const std::size_t pas = neuves ? taille_page : 1;
  const std::size_t masque = neuves ? ~std::size_t{0} : taille_page - 1;
  for (std::size_t i = 0; i < pages; ++i) {
    octets[(i * pas) & masque] = static_cast<unsigned char>(i);
  }
  munmap(carte, pages * taille_page);
  std::printf("Pages neuves : %zu\n", neuves ? pages : std::size_t{1});
  return 0;
}
