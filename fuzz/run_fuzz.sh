#!/bin/sh
# Runs a fuzzer for a bounded time on a copy of its seed corpus, so that the
# inputs it finds stay in the build folder and the repo's seeds stay as they are.
# Usage: run_fuzz.sh FUZZER SEED_DIR WORK_DIR SECONDS
set -eu
fuzzer=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work"
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work" "$seeds"
