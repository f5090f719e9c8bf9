#!/bin/sh
# Cross-builds the portable core and its unit tests for Windows with mingw-w64 (in build/windows)
# and runs the tests under Wine, in a Wine prefix of their own inside that folder. ICU for
# Windows is built once from Debian's source (scripts/windows-icu.sh, cached in
# build/windows-icu). Exits non-zero when a test fails; a test that cannot run under Wine skips
# itself, and its reason is printed at the end.
set -eu
cd "$(dirname "$0")/.."
jobs="${VESKA_JOBS:-$(nproc)}"
[ "$jobs" -le 8 ] || jobs=8
build=build/windows
prefix="$(pwd)/$build/wine"

./scripts/windows-icu.sh build/windows-icu
cmake -S . -B "$build" --toolchain cmake/toolchains/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVESKA_GTK=OFF -DVESKA_TESTS=ON -DVESKA_WERROR=ON \
    -DVESKA_WINDOWS_ICU="$(pwd)/build/windows-icu/prefix" -DVESKA_WINEPREFIX="$prefix" >/dev/null
# The prefix first, so that the test listing after each link (gtest_discover_tests) finds it made.
cmake/toolchains/wine-run.sh "$prefix"
# One wineserver and Wine's own services for the whole run, started here with no output to hold:
# started by the first test instead, they would keep that test's output pipe open, and ctest
# would wait for them (some 20 seconds) before it counts the test as done.
export WINEPREFIX="$prefix" WINEDEBUG=-all
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

cmake --build "$build" -j "$jobs"

status=0
# A bound per test, so that a Wine process that never ends fails its test instead of the run.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 || status=1

# Each skipped test with the reason it gave (GoogleTest prints it after "Skipped").
log="$build/Testing/Temporary/LastTest.log"
if [ -f "$log" ]; then
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
         /: Skipped$/ { getline reason; sub(/\r$/, "", reason); print "skipped: " name ": " reason }' "$log"
fi
exit "$status"
