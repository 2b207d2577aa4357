#!/usr/bin/env bash
# Makes playqrt-<version>-windows-x86_64.zip from the `windows` preset's build:
# the programs, playqrt.dll with its header, import library and pkg-config
# file, every DLL the programs load that Windows does not have, a README for
# Windows users and the licences of everything in it.
#
# Usage: scripts/package-windows.sh [BUILD_DIR [OUT_DIR]]
#        (defaults: build-windows, and the zip goes into BUILD_DIR)
# The prefix of the dependencies is the one the build was configured with.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build-windows}" && pwd)
out=${2:-$build}
host=x86_64-w64-mingw32

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
deps=$(cache_value PLAYQRT_WINDOWS_DEPS)
[ -n "$version" ] && [ -d "$deps" ] || { echo "package-windows: $build is not a configured windows build" >&2; exit 1; }

name=playqrt-$version-windows-x86_64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
root=$work/$name

cmake --install "$build" --prefix "$stage" >/dev/null
mkdir -p "$root/include" "$root/lib/pkgconfig" "$root/licences"
cp "$stage"/bin/*.exe "$stage"/bin/*.dll "$root/"
cp -r "$stage/include/playqrt" "$root/include/"
cp "$stage/lib/libplayqrt.dll.a" "$root/lib/"
cp "$stage/lib/pkgconfig/playqrt.pc" "$root/lib/pkgconfig/"
cp "$here/docs/songwriter.md" "$root/"
# Windows' own line ends for the texts a user opens in Notepad.
sed 's/$/\r/' "$here/docs/windows-readme.txt" >"$root/README.txt"
sed 's/$/\r/' "$here/LICENSE" >"$root/LICENSE.txt"

# The DLLs the programs and the DLLs import, followed from one to the next:
# those in the dependencies' prefix are bundled; the others must be
# Windows' own (a name outside this list means something is missing).
system_dlls=' kernel32.dll user32.dll gdi32.dll winmm.dll advapi32.dll shell32.dll ole32.dll
  msvcrt.dll ws2_32.dll imm32.dll version.dll oleaut32.dll comdlg32.dll shlwapi.dll '
imports() { "$host-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$root"/*.exe "$root"/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(imports "$file"); do
    lower=${dll,,}
    [ -f "$root/$dll" ] && continue
    if [ -f "$deps/bin/$dll" ]; then
      cp "$deps/bin/$dll" "$root/"
      queue+=("$root/$dll")
    elif [[ "$system_dlls" != *" $lower "* ]]; then
      echo "package-windows: $(basename "$file") needs $dll, which is neither built here nor part of Windows" >&2
      exit 1
    fi
  done
done
"$host-strip" --strip-unneeded "$root"/*.dll "$root"/*.exe

# The licences: each library's source package's Debian copyright file and
# its own licence files (libsndfile-1.dll holds ogg, vorbis, FLAC and opus),
# and those of the compiler's runtime linked into every program (mingw-w64's
# CRT start-up code and winpthreads, GCC's libgcc and libstdc++).
cp -r "$deps/share/licences/." "$root/licences/"
mkdir -p "$root/licences/mingw-w64" "$root/licences/gcc-runtime"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$root/licences/mingw-w64/copyright"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$root/licences/gcc-runtime/copyright"

mkdir -p "$out"
rm -f "$out/$name.zip"
(cd "$work" && TZ=UTC zip -q -X -r "$out/$name.zip" "$name")
echo "$out/$name.zip"
