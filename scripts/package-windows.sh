#!/bin/sh
# Builds veska.exe for 64-bit Windows (release, no tests) in build/windows-release and puts it
# into build/veska-windows-x64.zip beside the WebView2 loader of the restored SDK package
# (runtimes/win-x64/native/WebView2Loader.dll, as Microsoft ships it), for a real Windows
# machine with the Evergreen WebView2 runtime. Nothing of the SDK goes into the repository.
set -eu
cd "$(dirname "$0")/.."
jobs="${VESKA_JOBS:-$(nproc)}"
[ "$jobs" -le 8 ] || jobs=8
build=build/windows-release

./scripts/windows-icu.sh build/windows-icu
cmake -S . -B "$build" --toolchain cmake/toolchains/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVESKA_GTK=OFF -DVESKA_TESTS=OFF -DVESKA_WERROR=ON \
    -DVESKA_WINDOWS_ICU="$(pwd)/build/windows-icu/prefix" >/dev/null
if [ -f "$build/webview2-skipped.txt" ]; then
    echo "package-windows: no WebView2 SDK: $(head -n 1 "$build/webview2-skipped.txt")" >&2
    exit 1
fi
cmake --build "$build" -j "$jobs" --target veska
loader="$(ls "$build"/webview2-sdk/packages/microsoft.web.webview2/*/runtimes/win-x64/native/WebView2Loader.dll)"
stage="$build/package/veska"
rm -rf "$build/package"
mkdir -p "$stage"
cp "$build/src/backends/webview2/veska.exe" "$loader" "$stage/"
x86_64-w64-mingw32-strip "$stage/veska.exe"
zip="$(pwd)/build/veska-windows-x64.zip"
rm -f "$zip"
(cd "$build/package" && cmake -E tar cf "$zip" --format=zip veska)
echo "package-windows: $zip"
