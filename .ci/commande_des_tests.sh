#!/bin/sh
# Prints the README's test command: the indented lines under the line
# <!-- test command --> of README.md.  Fails, saying so, where there are none.
#
#   .ci/commande_des_tests.sh [README]
set -eu
readme=${1:-$(dirname "$0")/../README.md}
commande=$(awk '
  /<!-- test command -->/ { vu = 1; next }
  vu && /^    / { sub(/^    /, ""); print; dedans = 1; next }
  vu && dedans { exit }
  vu && /[^[:space:]]/ { exit }
' "$readme")
if [ -z "$commande" ]; then
  echo "ci: $readme has no indented command under <!-- test command -->" >&2
  exit 1
fi
printf '%s\n' "$commande"
