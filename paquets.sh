# shellcheck shell=sh disable=SC2034
# The Debian packages the project uses, by what needs them.  verifier.sh
# installs from these lists and .ci/run asks verifier.sh for all of them, so
# that the two cannot name different packages.

# Configure and build banque (cmake -S . -B build && cmake --build build).
PAQUETS_CONSTRUCTION="cmake g++ make"
# The test suite: GoogleTest; gprof and objdump; the exercise check's
# profile and the tests' picture checks run python3, and the tests of the
# measuring lab import its page templates' Jinja2; help2man writes the
# manual pages from the programs' --help, which the installation test reads.
PAQUETS_TESTS="libgtest-dev binutils python3 python3-jinja2 help2man"
# The profile targets: dot draws the call graph, perf records profile-perf
# and the flame graphs, rsvg-convert renders them, gnuplot draws the charts,
# valgrind runs callgrind, python3 runs the walk-through and the benchmarks,
# whose pages python3-jinja2 writes from their templates,
# Google Benchmark is what `bench` is built on, git gives the walk-through
# the reference commit it builds; gnuplot without X, since it only writes SVG
# files.
PAQUETS_PROFILEURS="graphviz linux-perf librsvg2-bin gnuplot-nox valgrind python3 python3-jinja2 libbenchmark-dev git"
# What continuous integration adds: the benchmarks, a second compiler with
# libFuzzer and its sanitizers' runtime, the static checks, the French
# locale's sources, which the locale test builds a locale from, and
# debootstrap, which builds the fresh Debian root the README's command is run
# in; dpkg-dev, whose dpkg-shlibdeps gives the Debian package its libraries.
PAQUETS_CI="libbenchmark-dev clang libclang-rt-14-dev clang-tidy clang-format cppcheck locales debootstrap dpkg-dev"
# The flame graphs' browser test: Debian's Chromium, driven from Node.js.  Node
# and npm are asked of apt only where no node or npm command exists already (a
# Node.js from another source ships its own npm, which Debian's npm would
# conflict with).
PAQUETS_NAVIGATEUR="chromium"
PAQUETS_NODE="nodejs npm"
