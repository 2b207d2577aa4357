#!/usr/bin/env bash
# Regenerates the example songs from their note descriptions:
#   scripts/make-examples.sh [OUTPUT_DIR]      (default: examples/songs)
# examples/src/NAME.txt becomes OUTPUT_DIR/NAME.qrt. Uses the qrtwrite named
# by $QRTWRITE, or builds build/qrtwrite first. The output is the same, byte
# for byte, every time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/examples/songs}
if [ -z "${QRTWRITE:-}" ]; then
  "$here/scripts/setup.sh" run
  [ -f "$here/build/build.ninja" ] || cmake --preset release -S "$here" >&2
  cmake --build "$here/build" --target qrtwrite >&2
  QRTWRITE=$here/build/qrtwrite
fi
mkdir -p "$out"
for src in "$here"/examples/src/*.txt; do
  "$QRTWRITE" "$src" "$out/$(basename "$src" .txt).qrt"
done
