#!/bin/sh
# Prints the README's test command: the indented lines under the line
# <!-- test command --> of README.md, or under <!-- MARK --> where MARK is
# given (the run command: "run command").  Fails, saying so, where there are
# none.
#
#   .ci/commande_des_tests.sh [README [MARK]]
set -eu
readme=${1:-$(dirname "$0")/../README.md}
marque=${2:-test command}
commande=$(awk -v marque="<!-- $marque -->" '
  index($0, marque) { vu = 1; next }
  vu && /^    / { sub(/^    /, ""); print; dedans = 1; next }
  vu && dedans { exit }
  vu && /[^[:space:]]/ { exit }
' "$readme")
if [ -z "$commande" ]; then
  echo "ci: $readme has no indented command under <!-- $marque -->" >&2
  exit 1
fi
printf '%s\n' "$commande"
