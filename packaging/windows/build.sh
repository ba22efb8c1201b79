#!/usr/bin/env bash
# Builds Quorvane for 64-bit Windows with mingw-w64 and packs it:
#
#   packaging/windows/build.sh OUTDIR
#   packaging/windows/build.sh --install-only   (only the Debian packages)
#
# The libraries come from build-deps.sh's cache (built there first when
# missing); the program is built in build-windows/ (QUORVANE_WINDOWS_BUILD);
# OUTDIR receives quorvane-<version>-windows-x86_64.zip, whose folder holds
# the programs, every library they load, Qt's Windows platform plugin and
# style, Qt's Italian translations and an empty table.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?usage: $0 OUTDIR}
build=${QUORVANE_WINDOWS_BUILD:-$root/build-windows}
triplet=x86_64-w64-mingw32

source "$here/../install-missing.sh"

# zip packs; wine runs quorvane-list.exe to make the empty table (and the
# tests, which draw the window with DejaVu Sans); Qt's translations are data,
# the same for every platform.
install_missing zip unzip wine wine64 fonts-dejavu-core qt6-translations-l10n
if [ "$out" = --install-only ]; then
    exec "$here/build-deps.sh" --install-only
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$here/build-deps.sh"
cache=$("$here/build-deps.sh" --cache-folder)

PKG_CONFIG_LIBDIR="$cache/libsodium/lib/pkgconfig" cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$cache/libsodium;$cache/openssl;$cache/freetds;$cache/qt" \
    -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=quorvane-$version-windows-x86_64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage/$name
cmake --install "$build" --prefix "$folder" >/dev/null

# What the programs load, beside them: Windows looks in the program's own
# folder first. The compiler's runtime comes with its own compiler.
for dll in "$cache"/qt/bin/Qt6{Core,Gui,Widgets}.dll "$cache"/freetds/bin/libsybdb-5.dll \
    "$cache"/openssl/bin/lib{ssl,crypto}-3-x64.dll "$cache"/libsodium/bin/libsodium-*.dll; do
    cp "$dll" "$folder/"
done
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$("$triplet-g++-posix" -print-file-name="$dll")" "$folder/"
done
mkdir -p "$folder/platforms" "$folder/styles" "$folder/translations"
cp "$cache/qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$cache/qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
cp /usr/share/qt6/translations/qtbase_it.qm "$folder/translations/"
# Qt looks for its plugins beside the program by itself; its translations
# it looks for under its prefix, which without qt.conf would be the folder
# above Qt6Core.dll's. The program's folder is the prefix.
printf '[Paths]\nPrefix = .\n' >"$folder/qt.conf"
# Debugging symbols stay in the build folders: the package carries code.
find "$folder" -name '*.dll' -o -name '*.exe' | xargs "$triplet-strip" --strip-unneeded

# The empty table, made by the Windows program itself in a throwaway wine
# set-up.
export WINEPREFIX=$stage/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine "$folder/quorvane-list.exe" init "$(winepath -w "$folder")" >/dev/null
wineserver -w

rm -f "$out/$name.zip"
(cd "$stage" && zip -qr9 "$out/$name.zip" "$name")
echo "$out/$name.zip"
