#!/bin/sh
# Installs what is missing, builds, and runs every test: unit tests under ASan/UBSan, the core's
# unit tests cross-built for Windows under Wine, the Windows program under Wine against a
# simulated WebView2 runtime, page tests in headless Chromium, end-to-end tests of the real
# program under Xvfb. Exits non-zero on any failure, after running them all.
set -u
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1

status=0
step() {
    echo "==> $*"
    if ! "$@"; then
        echo "FAILED: $*"
        status=1
    fi
}

step ./scripts/build.sh asan
# Under a virtual display, so that the GTK tests that need one (key maps) run too.
step xvfb-run -a ctest --test-dir build/asan --output-on-failure -j "$(nproc)"
step ./scripts/test-windows.sh
# veska.exe under Wine against the simulated WebView2 runtime (skipped without the SDK).
step ./scripts/test-windows-program.sh
step npm run --silent test:page
step ./scripts/build.sh release
if [ -x tests/e2e/run.sh ]; then
    step tests/e2e/run.sh build/release
fi

if [ "$status" -eq 0 ]; then echo "All tests passed."; fi
exit "$status"
