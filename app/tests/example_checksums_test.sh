#!/usr/bin/env bash
# The batch recorder's WAV of every example song, byte for byte as stored in
# examples/batch-wav.sha256: a change to the frame clock, the voice mappings
# or the renderer cannot pass unseen. Once with each kernel set this machine
# runs (PLAYQRT_KERNELS); a set it cannot run is refused with a line on
# standard error, and skipped here.
# Usage: example_checksums_test.sh PLAYQRT SONGS_DIR SUMS_FILE
set -euo pipefail
playqrt=$1 songs=$2 sums=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=0
for kernels in portable baseline avx2 avx512; do
  rm -f "$work"/*.wav
  refused=no
  for song in "$songs"/*.qrt; do
    PLAYQRT_KERNELS=$kernels "$playqrt" "$song" "$work/$(basename "$song" .qrt).wav" >/dev/null 2>"$work/stderr"
    if grep -q "PLAYQRT_KERNELS=$kernels:" "$work/stderr"; then refused=yes; fi
  done
  if [ "$refused" = yes ]; then
    echo "kernels $kernels: not on this machine, skipped"
    continue
  fi
  echo "kernels $kernels:"
  # Every example has its line, and every line its example.
  diff <(cd "$work" && ls ./*.wav | sed 's|^\./||') <(awk '{print $2}' "$sums" | sort)
  (cd "$work" && sha256sum --check --strict "$sums")
  checked=$((checked + 1))
done
# The portable set runs everywhere.
[ "$checked" -ge 1 ]
