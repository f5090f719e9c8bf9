#!/bin/sh
# Runs the end-to-end tests of the real program under Xvfb.
#   tests/e2e/run.sh [BUILD_DIR] [TEST ...]
# The program is BUILD_DIR/src/backends/webkitgtk/veska when a build folder is given, else the one that
# VESKA names, else build/release/… or build/asan/… of this checkout (scripts/build.sh's folders). TESTs pick tests, e.g.
# test_browser.TabTest. Screenshots go to tests/e2e/out/.
# test_ui_lock runs ui_lock_probe, a program of the GTK test build: the one VESKA_UI_LOCK_PROBE
# names, else the one built here in VESKA_TESTS_BUILD (default build/asan, which
# scripts/build.sh asan sets up).
set -eu
if [ $# -gt 0 ] && [ -d "$1" ]; then
    VESKA="$(cd "$1" && pwd)/src/backends/webkitgtk/veska"
    export VESKA
    shift
fi
cd "$(dirname "$0")"
root="$(cd ../.. && pwd)"

wants_probe() {
    [ $# -eq 0 ] && return 0
    for test in "$@"; do
        case "$test" in test_ui_lock*) return 0 ;; esac
    done
    return 1
}
if [ -z "${VESKA_UI_LOCK_PROBE:-}" ] && wants_probe "$@"; then
    tests_build="${VESKA_TESTS_BUILD:-$root/build/asan}"
    jobs="${VESKA_JOBS:-$(nproc)}"
    # An older or missing test build is set up (again) by the build script first.
    if ! cmake --build "$tests_build" --target ui_lock_probe -j "$jobs" >/dev/null 2>&1; then
        if [ -n "${VESKA_TESTS_BUILD:-}" ] ||
            ! VESKA_JOBS="$jobs" "$root/scripts/build.sh" asan >/dev/null; then
            echo "run.sh: cannot build ui_lock_probe in $tests_build" >&2
        fi
    fi
    # Set even when the build failed, so that test_ui_lock fails instead of skipping.
    VESKA_UI_LOCK_PROBE="$tests_build/tests/ui_lock_probe"
    export VESKA_UI_LOCK_PROBE
fi

if [ $# -eq 0 ]; then
    exec python3 -m unittest discover -v -s . -p 'test_*.py'
fi
exec python3 -m unittest -v "$@"
