#!/bin/sh
# Runs the end-to-end tests of the real program under Xvfb.
#   tests/e2e/run.sh [BUILD_DIR] [TEST ...]
# The program is BUILD_DIR/src/platform/gtk/veska when a build folder is given, else the one that
# VESKA names, else build/… or build-gtk/… of this checkout. TESTs pick tests, e.g.
# test_browser.TabTest. Screenshots go to tests/e2e/out/.
set -eu
if [ $# -gt 0 ] && [ -d "$1" ]; then
    VESKA="$(cd "$1" && pwd)/src/platform/gtk/veska"
    export VESKA
    shift
fi
cd "$(dirname "$0")"
if [ $# -eq 0 ]; then
    exec python3 -m unittest discover -v -s . -p 'test_*.py'
fi
exec python3 -m unittest -v "$@"
