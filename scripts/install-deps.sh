#!/bin/sh
# Installs every Debian package and npm package the build and the tests need: among them
# mingw-w64 (posix threads) and Wine for the core's Windows build and its tests, and ICU's tools
# and dpkg-source for building ICU for Windows from Debian's source.
# Packages already present are skipped, so a second run is quick.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="build-essential cmake pkg-config git clang libclang-rt-14-dev clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev nlohmann-json3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils openbox imagemagick dbus-x11 dbus-daemon at-spi2-core gstreamer1.0-tools
  chromium python3 curl fonts-droid-fallback
  webext-privacy-badger webext-form-history-control
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 icu-devtools dpkg-dev"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# Node.js may come from Debian or from NodeSource (which bundles npm); only add it when absent.
command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"

if [ -n "$missing" ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "install-deps: installing$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

# Page tests drive Debian's chromium through playwright-core, locked in package-lock.json.
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund
fi
