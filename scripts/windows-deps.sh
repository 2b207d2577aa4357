#!/usr/bin/env bash
# Builds the libraries the Windows programs need (SDL 1.2, libsndfile and the
# codecs it uses) from Debian's own source packages with mingw-w64, and
# installs them into the prefix the `windows` preset reads.
#
# Each package is built once into a cache folder keyed by its version, the
# build recipe and the compiler (CACHE/<name>-<version>-<hash>/, the files
# it installs, relative to the prefix); later runs only copy the cached
# files into the prefix. A fresh machine builds everything (some minutes).
#
# Usage: scripts/windows-deps.sh   (needs root or sudo the first time, to
#        add a deb-src entry and run apt-get update)
# Environment: PLAYQRT_WINDOWS_CACHE (default ~/.cache/playqrt/windows-deps);
#        the prefix is its folder prefix/, which cmake/mingw-w64-x86_64.cmake
#        reads by default.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=${PLAYQRT_WINDOWS_CACHE:-$HOME/.cache/playqrt/windows-deps}
prefix=$cache/prefix
host=x86_64-w64-mingw32
jobs=${JOBS:-2}
mkdir -p "$cache"

# One run at a time per cache: two worktrees building the same package
# into the same folder would spoil it.
exec 9>"$cache/.lock"
flock 9

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

for tool in "$host-gcc-posix" "$host-g++-posix" dpkg-source autoreconf libtoolize make; do
  command -v "$tool" >/dev/null || { echo "windows-deps: $tool is missing (scripts/setup.sh test installs it)" >&2; exit 1; }
done

# apt-get source needs deb-src entries: add them beside each deb entry of
# Debian's own sources file (same URIs, suites, components and key), once.
ensure_deb_src() {
  if apt-cache showsrc --only-source libogg 2>/dev/null | grep -q '^Package:'; then
    return
  fi
  local sources=/etc/apt/sources.list.d/debian.sources
  local target=/etc/apt/sources.list.d/playqrt-deb-src.sources
  if [ ! -f "$target" ]; then
    [ -f "$sources" ] || { echo "windows-deps: no $sources to copy a deb-src entry from" >&2; exit 1; }
    echo "windows-deps: adding deb-src entries ($target)" >&2
    sed -n 's/^Types: deb$/Types: deb-src/; /^#/d; p' "$sources" | "${sudo[@]}" tee "$target" >/dev/null
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# The version apt would fetch, from its (signed) index, without fetching.
source_version() {
  apt-get source --print-uris "$1" 2>/dev/null |
    sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" | head -n 1
}

# Fetches and unpacks a source package in the current folder. apt checks
# each file against the hashes of the signed Sources index, and dpkg-source
# checks the tarballs against the .dsc. mpg123's upstream signature file
# (.asc, listed in its .dsc) answers 404 on the mirror: for it alone, the
# other files are fetched and checked the same way, and the package is
# unpacked without that one file.
fetch_source() {
  local name=$1
  if apt-get source -q "$name" >fetch.log 2>&1; then
    return
  fi
  local missing
  missing=$(sed -n "s/^E: Failed to fetch .*\/\([^/ ]*\.asc\) *404.*/\1/p" fetch.log | sort -u)
  if [ -z "$missing" ] || [ "$(echo "$missing" | wc -l)" -ne 1 ]; then
    cat fetch.log >&2
    echo "windows-deps: fetching $name failed" >&2
    exit 1
  fi
  echo "windows-deps: $name: $missing is missing on the mirror; unpacking without it" >&2
  local dsc
  dsc=$(ls ./*.dsc)
  # The hashes of everything else, as the .dsc (checked by apt) lists them.
  awk '/^Checksums-Sha256:/{on=1; next} /^[^ ]/{on=0} on && NF==3 {print $1 "  " $3}' "$dsc" |
    grep -v " $missing\$" | sha256sum -c --quiet
  # The .dsc without the missing file, so dpkg-source checks the rest.
  awk -v f="$missing" '$NF != f' "$dsc" >"$dsc.tmp" && mv "$dsc.tmp" "$dsc"
  dpkg-source --no-check -x "$dsc" >/dev/null
}

# The build recipes: configure flags per package. The codecs with
# permissive licences (ogg, vorbis, FLAC, opus) are static and end up inside
# libsndfile-1.dll; the LGPL libraries (SDL, libsndfile, mpg123, lame) stay
# DLLs that a user can replace.
configure_flags() {
  case $1 in
    libogg) echo --disable-shared --enable-static ;;
    libvorbis) echo --disable-shared --enable-static --disable-docs --disable-examples --disable-oggtest ;;
    flac) echo --disable-shared --enable-static --disable-cpplibs --disable-programs --disable-examples \
               --disable-doxygen-docs --disable-xmms-plugin --disable-oggtest --disable-stack-smash-protection ;;
    opus) echo --disable-shared --enable-static --disable-doc --disable-extra-programs --disable-stack-protector ;;
    mpg123) echo --enable-shared --disable-static --disable-components --enable-libmpg123 ;;
    lame) echo --enable-shared --disable-static --disable-frontend --disable-decoder --disable-gtktest \
               --disable-analyzer-hooks ;;
    libsndfile) echo --enable-shared --disable-static --disable-full-suite --disable-sqlite --disable-alsa \
                     --enable-external-libs --enable-mpeg ;;
    # The console program keeps its standard output: SDL's main must not
    # move it into stdout.txt. DirectX's headers of mingw-w64 do not suit
    # SDL 1.2's DirectX driver; the GDI one (windib) draws the window.
    libsdl1.2) echo --enable-shared --disable-static --disable-directx --disable-stdio-redirect ;;
  esac
}

# FLAC's headers import its functions from a DLL unless told it is static.
extra_cppflags() {
  case $1 in
    flac | libsndfile) echo -DFLAC__NO_DLL ;;
  esac
}

packages=(libogg libvorbis flac opus mpg123 lame libsndfile libsdl1.2)

compiler_id=$("$host-gcc-posix" --version | head -n 1)
build_one() {
  local name=$1 version=$2 dest=$3
  local work
  work=$(mktemp -d "$cache/build-$name.XXXXXX")
  (
    cd "$work"
    fetch_source "$name"
    local src
    src=$(find . -mindepth 1 -maxdepth 1 -type d | head -n 1)
    cd "$src"
    local cppflags="-I$prefix/include $(extra_cppflags "$name")"
    # As Debian's own build does (debhelper's autoreconf step): its patches
    # change the autotools sources, whose generated files are then stale.
    autoreconf -fi >"$work/autoreconf.log" 2>&1 || { tail -n 30 "$work/autoreconf.log" >&2; exit 1; }
    # --static: the codecs are archives, so libsndfile's link needs what
    # they link (ogg under vorbis and FLAC) too.
    # shellcheck disable=SC2046
    ./configure --host=$host --prefix="$prefix" $(configure_flags "$name") \
      CC="$host-gcc-posix" CXX="$host-g++-posix" \
      CPPFLAGS="$cppflags" LDFLAGS="-L$prefix/lib -static-libgcc" \
      PKG_CONFIG="pkg-config --static" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH= \
      >"$work/configure.log" 2>&1 || { tail -n 30 "$work/configure.log" >&2; exit 1; }
    make -j"$jobs" >"$work/make.log" 2>&1 || { tail -n 30 "$work/make.log" >&2; exit 1; }
    make install DESTDIR="$work/stage" >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; exit 1; }
    # Every licence file the package's source holds: Debian's copyright
    # file first, which names the licence of every part.
    local licences="$work/stage$prefix/share/licences/$name"
    mkdir -p "$licences"
    cp debian/copyright "$licences/copyright"
    for f in COPYING* LICENSE* LICENCE* AUTHORS; do
      [ -f "$f" ] && cp "$f" "$licences/"
    done
    true
  )
  # The cache holds the installed files relative to the prefix, without
  # libtool's .la files (their absolute paths help nobody).
  find "$work/stage$prefix" -name '*.la' -delete
  rm -rf "$dest.tmp"
  mv "$work/stage$prefix" "$dest.tmp"
  mv "$dest.tmp" "$dest"
  rm -rf "$work"
}

ensure_deb_src
keys=()
rm -rf "$prefix"
mkdir -p "$prefix"
for name in "${packages[@]}"; do
  version=$(source_version "$name")
  [ -n "$version" ] || { echo "windows-deps: no source package $name" >&2; exit 1; }
  # The key: the version, and a hash of the recipe, the compiler and the
  # keys of the packages built before (libsndfile takes the codecs in).
  hash=$( { echo "$compiler_id"; configure_flags "$name"; extra_cppflags "$name"; printf '%s\n' "${keys[@]}";
            sed -n '/^build_one()/,/^}/p' "$0"; } | sha256sum | cut -c1-10)
  key=$name-$version-$hash
  dest=$cache/$key
  if [ -d "$dest" ]; then
    echo "windows-deps: $key (cached)" >&2
  else
    echo "windows-deps: building $key" >&2
    start=$SECONDS
    build_one "$name" "$version" "$dest"
    echo "windows-deps: built $key in $((SECONDS - start)) s" >&2
  fi
  cp -a "$dest/." "$prefix/"
  keys+=("$key")
done
printf '%s\n' "${keys[@]}" >"$prefix/packages.txt"
echo "windows-deps: prefix $prefix ready" >&2
