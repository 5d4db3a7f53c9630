#!/bin/sh
# Draws the converter's fixtures in every view, then opens them in headless
# Chromium (flamme_navigateur.mjs).  Exits 77, with the reason, where node,
# Chromium or the driver is missing, or Chromium cannot start.
#
#   sur_les_exemples.sh FLAMME DONNEES DOSSIER
set -eu
flamme=$1
donnees=$2
dossier=$3
ici=$(cd "$(dirname "$0")" && pwd)
chromium=${CHROMIUM:-/usr/bin/chromium}
if ! command -v node >/dev/null 2>&1; then
  echo "skipped: node is not installed (apt-get install nodejs npm)"
  exit 77
fi
if [ ! -x "$chromium" ]; then
  echo "skipped: no Chromium at $chromium (apt-get install chromium)"
  exit 77
fi
if [ ! -d "$ici/node_modules/puppeteer-core" ]; then
  echo "skipped: the browser driver is not installed (cd tests/navigateur && npm ci)"
  exit 77
fi
# A Chromium that is there but cannot start here is a skip as well, with the
# last line of its complaint; the flags are the driver's.
rm -rf "$dossier"
mkdir -p "$dossier/essai-chromium"
if ! timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$dossier/essai-chromium" --dump-dom about:blank \
  >/dev/null 2>"$dossier/essai-chromium.txt"; then
  echo "skipped: Chromium cannot start here: $(grep . "$dossier/essai-chromium.txt" | tail -n 1)"
  exit 77
fi
rm -rf "$dossier/essai-chromium" "$dossier/essai-chromium.txt"
petites=$donnees/piles_petites.folded
prof=$donnees/piles_prof.folded
hostiles=$donnees/piles_hostiles.folded
"$flamme" -o "$dossier/petites.svg" "$petites" 2>/dev/null
"$flamme" --merged -o "$dossier/petites-merged.svg" "$petites" 2>/dev/null
"$flamme" --inverted -o "$dossier/petites-inverted.svg" "$petites" 2>/dev/null
"$flamme" --merged -o "$dossier/prof-merged.svg" "$prof"
"$flamme" -t '<script>window.pris=4</script>' -o "$dossier/hostiles.svg" "$hostiles"
"$flamme" --diff "$prof" -o "$dossier/diff.svg" "$petites" 2>/dev/null
exec node "$ici/flamme_navigateur.mjs" "$dossier" \
  "$dossier/petites.svg=$petites" \
  "$dossier/petites-merged.svg=$petites" \
  "$dossier/petites-inverted.svg=$petites" \
  "$dossier/prof-merged.svg=$prof=$donnees/piles_prof.mcount" \
  "$dossier/hostiles.svg=$hostiles" \
  "$dossier/diff.svg=$petites"
