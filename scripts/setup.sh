#!/usr/bin/env bash
# Installs the Debian packages the project needs, but only when some are
# missing, so that ./run and ./test cost nothing on a machine that has them.
# Usage: scripts/setup.sh [run|web|test]   ("run" skips what only the tests
# need, "web" adds what the web site needs to "run")
set -euo pipefail

build_packages=(cmake ninja-build g++ pkg-config libsdl1.2-compat-dev libsndfile1-dev
                libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
                libavcodec-dev libavformat-dev libswscale-dev libavutil-dev libcairo2-dev)
test_packages=(clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xauth xdotool x11-utils imagemagick openbox binutils
               gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps
               gstreamer1.0-plugins-good
               audacious audacious-dev audacious-plugins dbus
               flac sox opus-tools mpg123 python3 man-db ffmpeg
               libvlccore-dev libvlc-dev vlc-bin vlc-plugin-base)
# The web site (emscripten, and python3 to serve it), and its browser tests
# (chromium, and node with npm for puppeteer-core).
web_packages=(emscripten python3)
web_test_packages=(chromium nodejs npm)

wanted=("${build_packages[@]}")
case "${1:-test}" in
  test) wanted+=("${test_packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}") ;;
  web) wanted+=("${web_packages[@]}") ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  # A node installed from elsewhere brings its own npm.
  if [ "$pkg" = npm ] && command -v npm >/dev/null; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
