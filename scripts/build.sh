#!/bin/sh
# Builds Veska. Usage: scripts/build.sh [release|asan]
#   release  the program (GTK / WebKitGTK), optimised, in build/release
#   asan     the code and the unit tests with AddressSanitizer and UBSan, in build/asan
set -eu
cd "$(dirname "$0")/.."
kind="${1:-release}"
jobs="${VESKA_JOBS:-$(nproc)}"
case "$kind" in
    release)
        cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKA_GTK=ON \
            -DVESKA_SANITIZE=OFF -DVESKA_TESTS=OFF -DVESKA_WERROR=ON >/dev/null
        cmake --build build/release -j "$jobs"
        ;;
    asan)
        cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DVESKA_GTK=ON -DVESKA_SANITIZE=ON \
            -DVESKA_TESTS=ON -DVESKA_WERROR=ON >/dev/null
        cmake --build build/asan -j "$jobs"
        ;;
    *)
        echo "usage: $0 [release|asan]" >&2
        exit 2
        ;;
esac
