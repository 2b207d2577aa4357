#!/usr/bin/env bash
# The batch recorder's WAV of every example song, byte for byte as stored in
# examples/batch-wav.sha256: a change to the frame clock, the voice mappings
# or the renderer cannot pass unseen.
# Usage: example_checksums_test.sh PLAYQRT SONGS_DIR SUMS_FILE
set -euo pipefail
playqrt=$1 songs=$2 sums=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for song in "$songs"/*.qrt; do
  "$playqrt" "$song" "$work/$(basename "$song" .qrt).wav" >/dev/null
done
# Every example has its line, and every line its example.
diff <(ls "$work") <(awk '{print $2}' "$sums" | sort)
cd "$work" && sha256sum --check --strict "$sums"
