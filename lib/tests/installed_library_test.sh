#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the library as an
# outside program meets it:
#  - exactly the header's qrt_ functions are exported, under the SONAME
#    libplayqrt.so.0;
#  - a C99 client, and a C++20 client over playqrt.hpp, build with
#    `pkg-config --cflags --libs playqrt` alone, and with find_package(playqrt)
#    in CMake; both render the same samples;
#  - every example song renders once to the samples of the batch recorder's
#    WAV over their common length, and lasts FrameCount x SamplesPerFrame;
#  - at 44100 Hz with one repeat it lasts one pass plus the loop section;
#  - a client that exits while another of its threads renders exits 0,
#    50 runs out of 50.
# Usage: installed_library_test.sh BUILD_DIR CLIENT_DIR SONGS_DIR PLAYQRT
set -euo pipefail
build=$1 client=$2 songs=$3 playqrt=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
library=$(find "$work/prefix" -name 'libplayqrt.so.0' | head -n 1)
[ -n "$library" ] || fail "libplayqrt.so.0 not installed"
libdir=$(dirname "$library")
[ -f "$work/prefix/include/playqrt/playqrt.h" ] || fail "header not installed"
[ -f "$work/prefix/include/playqrt/playqrt.hpp" ] || fail "C++ header not installed"
[ -f "$work/prefix/include/playqrt/version.h" ] || fail "version header not installed"

# Exactly the functions of the header: a name that disappears breaks
# clients, one that appears unnoticed becomes a promise.
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
expected=$(sort <<'EOF'
qrt_close
qrt_cp437_to_utf8
qrt_get_info
qrt_get_timeline
qrt_info_text_utf8
qrt_open
qrt_probe
qrt_render
qrt_render_voices
qrt_seek
qrt_seek_sample
qrt_set_mute
qrt_set_repeat
qrt_status_text
qrt_tell
qrt_tell_sample
qrt_version
qrt_voice_phase
EOF
)
[ "$exported" = "$expected" ] || fail "exported symbols differ: $(diff <(echo "$expected") <(echo "$exported") | grep '^[<>]' | tr '\n' ' ')"
readelf -d "$library" | grep -q 'SONAME.*\[libplayqrt\.so\.0\]' || fail "SONAME is not libplayqrt.so.0"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
read -r -a flags <<<"$(pkg-config --cflags --libs playqrt)"
"${CC:-cc}" -std=c99 -pedantic -Wall -Wextra -Werror "$client/render_song.c" "${flags[@]}" \
  -Wl,-rpath,"$libdir" -o "$work/render_song"
"${CXX:-c++}" -std=c++20 -Wall -Wextra -Wconversion -Wshadow -Werror "$client/render_song.cpp" "${flags[@]}" \
  -Wl,-rpath,"$libdir" -o "$work/render_song_cpp"

# Field `name` of the client's summary line.
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

count=0
for song in "$songs"/*.qrt; do
  name=$(basename "$song" .qrt)
  summary=$("$work/render_song" "$song" 0 0 "$work/$name.raw")
  frames=$(field frames "$summary") spf=$(field spf "$summary") rendered=$(field rendered "$summary")
  [ "$(field version "$summary")" = "$(pkg-config --modversion playqrt)" ] || fail "$name: version differs from the package's"
  [ "$(field loop "$summary")" = "$(le32 "$song" 6)" ] || fail "$name: loop frame differs from the header"
  [ "$rendered" = "$((frames * spf))" ] || fail "$name: $rendered sample frames, not $frames x $spf"
  [ "$(field length "$summary")" = "$rendered" ] || fail "$name: info length differs from the rendered length"
  [ "$(field tell "$summary")" = "$frames" ] || fail "$name: position after the end is not the frame count"
  [ "$(stat -c %s "$work/$name.raw")" = "$((4 * rendered))" ] || fail "$name: raw size"
  summary_cpp=$("$work/render_song_cpp" "$song" 0 0 "$work/$name.cpp.raw")
  [ "${summary_cpp% text=*}" = "$summary" ] || fail "$name: the C++ client says $summary_cpp"
  cmp "$work/$name.cpp.raw" "$work/$name.raw" || fail "$name: the C++ client renders differently"

  "$playqrt" "$song" "$work/$name.wav" >/dev/null
  data=$(le32 "$work/$name.wav" 40)
  # The batch WAV ends with the block in which the last frame was fetched.
  [ "$data" = "$(( ((frames - 1) * spf / 4096 + 1) * 16384 ))" ] || fail "$name: batch WAV of $data bytes"
  common=$(( data < 4 * rendered ? data : 4 * rendered ))
  cmp -n "$common" -i 0:44 "$work/$name.raw" "$work/$name.wav" || fail "$name: samples differ from the batch WAV"

  # 44100 Hz, one repeat: one pass plus the loop section (a loop frame at or
  # beyond the end counts as 0).
  summary=$("$work/render_song" "$song" 44100 1 "$work/$name.44100.raw")
  frames=$(field frames "$summary") spf=$(field spf "$summary") loop=$(field loop "$summary")
  [ "$spf" = "$((44100 / $(od -An -tu2 -j 4 -N2 "$song" | tr -d ' ')))" ] || fail "$name: samples per frame at 44100"
  [ "$loop" -lt "$frames" ] || loop=0
  expected=$(( frames * spf + (frames - loop) * spf ))
  [ "$(field rendered "$summary")" = "$expected" ] || fail "$name at 44100 with a repeat: $summary, expected $expected"
  [ "$(stat -c %s "$work/$name.44100.raw")" = "$((4 * expected))" ] || fail "$name: raw size at 44100"
  count=$((count + 1))
done
[ "$count" -ge 4 ] || fail "only $count example songs"
song_for_exit=$(ls "$songs"/*.qrt | head -n 1)

# A client whose main exits while another thread renders: exit() must not
# take the library's tables away from that thread (it did: a SIGSEGV in
# nearly every run).
"${CC:-cc}" -std=c99 -pedantic -Wall -Wextra -Werror -pthread "$client/exit_while_rendering.c" "${flags[@]}" \
  -Wl,-rpath,"$libdir" -o "$work/exit_while_rendering"
for run in $(seq 50); do
  code=0
  "$work/exit_while_rendering" "$song_for_exit" || code=$?
  [ "$code" = 0 ] || fail "exit while rendering: run $run ended with $code"
done

# The CMake package gives the same client.
cmake -S "$client" -B "$work/client" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$work/client" >/dev/null
song=$(ls "$songs"/*.qrt | head -n 1)
"$work/client/render_song" "$song" 0 0 "$work/package.raw" >/dev/null
cmp "$work/package.raw" "$work/$(basename "$song" .qrt).raw" || fail "the CMake package's client renders differently"
"$work/client/render_song_cpp" "$song" 44100 1 "$work/package.cpp.raw" >/dev/null
cmp "$work/package.cpp.raw" "$work/$(basename "$song" .qrt).44100.raw" || fail "the CMake package's C++ client renders differently"
echo "installed library: $count songs checked"
