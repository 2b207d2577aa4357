#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a Wine prefix of its own
# (made in a temporary folder and removed afterwards), with Wine's own
# messages and the sound drivers' complaints kept out of the output. The
# program's exit code is this script's.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
prefix=$(mktemp -d "${TMPDIR:-/tmp}/playqrt-wine.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$prefix"' EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winealsa.drv,winepulse.drv=d;winemenubuilder.exe=d"
wine "$@"
