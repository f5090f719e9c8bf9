#!/bin/sh
# Builds ICU for Windows from Debian's own source, once: scripts/windows-icu.sh [folder]
# (default build/windows-icu). The result, <folder>/prefix, holds ICU's headers, its common
# library libsicuuc.a and a data library libsicudt.a that carries only what the URL parser reads
# (uts46.nrm, the UTS #46 mapping), both static, built with mingw-w64. A second run with the same
# source version and this same script does nothing.
#
# The source comes through apt-get with a source list of its own inside the folder, made from the
# system's Debian entries; the system's apt configuration is read, never changed. The host's ICU
# tools (icu-devtools, the same version) stand in for a native ICU build: icupkg cuts the data,
# genccode turns it into C.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"
dest="${1:-build/windows-icu}"
mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"
triple=x86_64-w64-mingw32
jobs="${VESKA_JOBS:-$(nproc)}"
[ "$jobs" -le 8 ] || jobs=8
# What the URL parser needs from ICU's data: the UTS #46 mapping of uidna_openUTS46. The
# character properties (u_isUWhiteSpace) and the NFC tables are compiled into the library.
data_items="uts46.nrm"

# The same version as the host's tools, so that icupkg and genccode write what this ICU reads.
version="$(dpkg-query -W -f='${Version}' libicu-dev)"
key="icu $version; $(sha256sum "$root/scripts/windows-icu.sh" | cut -c1-16); $data_items"
if [ -f "$dest/prefix/.built" ] && [ "$(cat "$dest/prefix/.built")" = "$key" ]; then
    exit 0
fi
echo "windows-icu: building ICU $version for Windows in $dest (once)"
log="$dest/build.log"
: >"$log"
fail() {
    tail -n 30 "$log" >&2
    echo "windows-icu: $1 failed (the whole log: $log)" >&2
    exit 1
}

# 1. Debian's source package, through a private source list.
apt_dir="$dest/apt"
mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
python3 "$root/scripts/deb-src-list.py" >"$apt_dir/sources.list"
set -- -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User=root
src="$dest/src-$version"
if [ ! -f "$src/source/configure" ]; then
    rm -rf "$dest/download" "$src"
    mkdir -p "$dest/download"
    apt-get "$@" update >>"$log" 2>&1 || fail "apt-get update (private source list)"
    (cd "$dest/download" && apt-get "$@" source --download-only "icu=$version") >>"$log" 2>&1 ||
        fail "apt-get source icu=$version"
    # apt checked the files against the signed index; dpkg-source unpacks and applies Debian's
    # patches.
    (cd "$dest/download" && dpkg-source -x ./*.dsc "$src") >>"$log" 2>&1 || fail "dpkg-source -x"
fi

# 2. The host's tools in the place ICU's cross build looks for a native build.
tools="$dest/host-tools"
mkdir -p "$tools/bin" "$tools/config"
for t in icupkg genccode gencmn pkgdata; do
    ln -sf "$(command -v "$t" || echo "/usr/sbin/$t")" "$tools/bin/$t"
done
printf 'CROSS_ICU_VERSION=%s\nTOOLEXEEXT=\nTOOLBINDIR=%s/bin\nTOOLLIBDIR=%s/lib\nINVOKE=\nPKGDATA_INVOKE=\n' \
    "${version%%-*}" "$tools" "$tools" >"$tools/config/icucross.mk"
: >"$tools/config/icucross.inc"

# 3. The common library (uidna, u_isUWhiteSpace live there), static, for mingw-w64.
rm -rf "$dest/cross" "$dest/prefix"
mkdir -p "$dest/cross/lib" "$dest/cross/bin"
(
    cd "$dest/cross"
    CC=$triple-gcc-posix CXX=$triple-g++-posix CFLAGS="-O2" CXXFLAGS="-O2" \
        "$src/source/configure" --host=$triple --with-cross-build="$tools" \
        --prefix="$dest/prefix" --enable-static --disable-shared --disable-dyload \
        --disable-tools --disable-tests --disable-samples --disable-extras --disable-icuio \
        --disable-layoutex --with-data-packaging=static
) >>"$log" 2>&1 || fail "configure"
make -C "$dest/cross/common" -j "$jobs" >>"$log" 2>&1 || fail "make (common)"
make -C "$dest/cross/common" install >>"$log" 2>&1 || fail "make install (common)"

# 4. The data library: only the items above, cut from ICU's full package with icupkg.
data="$dest/data"
rm -rf "$data"
mkdir -p "$data/items"
full="$(ls "$src"/source/data/in/icudt*l.dat)"
name="$(basename "$full" .dat)"          # icudt72l
for item in $data_items; do
    icupkg -x "$item" -d "$data/items" "$full" >>"$log" 2>&1 || fail "icupkg -x $item"
done
(cd "$data/items" && ls) >"$data/items.txt"
icupkg -tl -s "$data/items" -a "$data/items.txt" new "$data/$name.dat" >>"$log" 2>&1 ||
    fail "icupkg (new package)"
# The library finds its data under the symbol <name without the l>_dat (icudt72_dat), which
# genccode takes from the file name; the items inside keep their icudt72l/ prefix.
entry="${name%l}"
mkdir -p "$data/c"
cp "$data/$name.dat" "$data/c/$entry.dat"
genccode -q -d "$data/c" "$data/c/$entry.dat" >>"$log" 2>&1 || fail "genccode"
$triple-gcc-posix -O2 -I"$dest/prefix/include" -c "$data/c/${entry}_dat.c" \
    -o "$data/c/${entry}_dat.o" >>"$log" 2>&1 || fail "compiling the data"
$triple-ar rcs "$dest/prefix/lib/libsicudt.a" "$data/c/${entry}_dat.o" >>"$log" 2>&1 ||
    fail "ar (data)"

echo "$key" >"$dest/prefix/.built"
echo "windows-icu: done ($dest/prefix)"
