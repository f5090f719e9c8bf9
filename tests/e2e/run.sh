#!/bin/sh
# Runs the end-to-end tests of the real program under Xvfb. The program is
# build/src/platform/gtk/veska (else build-gtk/…) unless VESKA names one. Screenshots go to
# tests/e2e/out/. Arguments pick tests, e.g. test_browser.TabTest.
set -eu
cd "$(dirname "$0")"
if [ $# -eq 0 ]; then
    exec python3 -m unittest discover -v -s . -p 'test_*.py'
fi
exec python3 -m unittest -v "$@"
