#!/usr/bin/env bash
# Wall time of qrtrender -j 1 against -j 2 on the four example songs and 50
# generated ones, all to FLAC: tools/qrtrender/bench/parallel_bench.sh [BUILD_DIR] [RUNS]
# BUILD_DIR holds qrtrender and qrtwrite (default: build, the release preset).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/songs" "$work/src"
cp "$source_dir"/examples/songs/*.qrt "$work/songs/"
python3 "$here/make_songs.py" 50 "$work/src"
for txt in "$work"/src/*.txt; do
  # qrtwrite notes voices that end early; only a failure is worth showing.
  "$build/qrtwrite" "$txt" "$work/songs/$(basename "$txt" .txt).qrt" >"$work/qrtwrite.log" 2>&1 ||
    { cat "$work/qrtwrite.log"; exit 1; }
done
songs=("$work"/songs/*.qrt)
audio=$("$build/qrtrender" --json "${songs[@]}" |
        python3 -c 'import json,sys; print(sum(json.loads(l)["length_samples"] for l in sys.stdin) / 48000)')
echo "${#songs[@]} songs, ${audio} s of audio at 48000 Hz, $(nproc) cores"

# One timed render: prints "wall user system" in seconds.
render() {
  local jobs=$1 out="$work/out-j$1"
  rm -rf "$out" && mkdir "$out"
  local TIMEFORMAT='%R %U %S'
  { time "$build/qrtrender" -q -j "$jobs" -f flac -o "$out/" "${songs[@]}" ; } 2>&1
}

render 2 >/dev/null  # warm the page cache and the library's start-up
declare -a j1 j2
for ((i = 0; i < runs; i++)); do
  j1+=("$(render 1)")
  j2+=("$(render 2)")
done
for f in "$work"/out-j1/*.flac; do cmp -s "$f" "$work/out-j2/$(basename "$f")" || { echo "outputs differ: $f"; exit 1; }; done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
fastest() { printf '%s\n' "$@" | sort -n | head -1; }
walls() { for r in "$@"; do echo "${r%% *}"; done; }
report() {
  local name=$1; shift
  local walls=() cpus=() busy=()
  for r in "$@"; do
    read -r wall user sys <<<"$r"
    walls+=("$wall")
    cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')")
    busy+=("$(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN {printf "%.2f", (u + s) / w}')")
  done
  echo "$name: wall median $(median "${walls[@]}") s, fastest $(fastest "${walls[@]}") s (runs: ${walls[*]});" \
       "CPU (user + system) median $(median "${cpus[@]}") s; cores busy (CPU / wall) per run: ${busy[*]}"
}
report "-j 1" "${j1[@]}"
report "-j 2" "${j2[@]}"
# On a machine shared with other work the fastest run is the one least
# disturbed; both figures are printed.
for stat in median fastest; do
  awk -v stat="$stat" -v a="$($stat $(walls "${j1[@]}"))" -v b="$($stat $(walls "${j2[@]}"))" \
      'BEGIN {printf "%s: -j 2 takes %.0f %% of the wall time of -j 1 (%.2fx)\n", stat, 100 * b / a, a / b}'
done
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
