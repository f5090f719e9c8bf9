#!/bin/sh
# Start-up and memory benchmark of the real program beside surf and chromium, on demand.
#   bench/startup/run.sh [BUILD_DIR] [--runs N] [--tabs N] [--only veska,surf,chromium] [--eco-off]
# BUILD_DIR defaults to build/release. Needs root (the page frames of other processes in
# /proc/PID/pagemap), Xvfb, xdotool, xprop, GNU time; chromium and surf are installed with apt-get
# when missing.
# The report is printed and written to bench/out/startup-<time>.json.
set -eu
cd "$(dirname "$0")/../.."
build=build/release
if [ $# -gt 0 ] && [ -d "$1" ]; then
    build="$1"
    shift
fi
VESKA="$(cd "$build" && pwd)/src/backends/webkitgtk/veska"
export VESKA
if [ ! -x "$VESKA" ]; then
    echo "no program at $VESKA; build it first: VESKA_JOBS=2 ./scripts/build.sh release" >&2
    exit 2
fi
if [ "$(id -u)" != 0 ]; then
    echo "needs root: /proc/PID/pagemap shows page frames only to root" >&2
    exit 2
fi
# The two browsers compared with: Debian's chromium and surf (its minimal WebKitGTK browser).
install() {
    echo "installing $1 for the comparison" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$1" >&2 ||
        { apt-get update >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$1" >&2; }
}
command -v chromium >/dev/null || install chromium
command -v surf >/dev/null || install surf
for tool in Xvfb xdotool xprop dbus-daemon chromium surf /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
exec python3 bench/startup/startup.py "$@"
