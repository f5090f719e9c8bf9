#!/bin/sh
# Runs the Windows program's tests: veska.exe, built by scripts/test-windows.sh in build/windows
# against the restored WebView2 SDK, under Wine on an Xvfb display of its own, against the
# simulated WebView2 runtime of tests/windows/ (its Wine prefix: build/windows/wine-program).
# Where the SDK could not be restored (no dotnet, no registry), says so in one line and succeeds.
set -eu
cd "$(dirname "$0")/.."
build=build/windows
if [ -f "$build/webview2-skipped.txt" ]; then
    echo "skipped: the Windows program: $(head -n 1 "$build/webview2-skipped.txt")"
    exit 0
fi
if [ ! -f "$build/tests/windows/program/veska.exe" ]; then
    echo "the Windows program is not built in $build (scripts/test-windows.sh builds it)" >&2
    exit 1
fi
exec python3 tests/windows/windows_program_test.py "$build"
