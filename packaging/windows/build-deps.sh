#!/usr/bin/env bash
# Builds the libraries Quorvane needs on Windows — libsodium, OpenSSL,
# FreeTDS and Qt's base modules — with mingw-w64, from Debian's source
# packages, each into its own prefix in a cache folder outside the checkout:
#
#   packaging/windows/build-deps.sh [NAME...]    (default: all, in order)
#   packaging/windows/build-deps.sh --install-only
#                   only install the Debian packages the builds need
#   packaging/windows/build-deps.sh --cache-folder
#                   print the cache folder
#   packaging/windows/build-deps.sh --prefixes
#                   print the names of the prefixes it builds there
#
#   QUORVANE_WINDOWS_CACHE   the cache folder (/var/cache/quorvane-windows
#                            for root, ~/.cache/quorvane-windows for others)
#
# A prefix is reused while its stamp matches: the source package's version,
# this script's recipe for it, the compiler's version and the stamps of the
# libraries it is built against. Anything else rebuilds it. Each build's
# wall and CPU seconds are kept in the prefix's build-time file.
#
# The machine's apt set-up is left as it is: the source entries live in a
# sources list and a lists folder of their own inside the cache.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -eq 0 ]; then
    cache=${QUORVANE_WINDOWS_CACHE:-/var/cache/quorvane-windows}
else
    cache=${QUORVANE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-windows}
fi
triplet=x86_64-w64-mingw32
jobs=$(nproc 2>/dev/null || echo 2)
export cache triplet jobs here

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          autoconf automake libtool make perl pkg-config cmake ninja-build dpkg-dev xz-utils
          time qt6-base-dev qt6-base-dev-tools)

source "$here/../install-missing.sh"

# apt with the cache's own source entries, lists and package cache.
apt_sources() { # apt-get|apt-cache, arguments...
    local tool=$1; shift
    "$tool" -o Dir::Etc::SourceList="$cache/apt/sources.list" \
        -o Dir::Etc::SourceParts="$cache/apt/sources.list.d" \
        -o Dir::State::Lists="$cache/apt/lists" \
        -o Dir::Cache="$cache/apt/cache" "$@"
}

refresh_sources() {
    mkdir -p "$cache/apt/sources.list.d" "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial"
    cat >"$cache/apt/sources.list" <<EOF
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian sid main
EOF
    # Lists younger than a day are good enough: a newer source version only
    # means a rebuild, which the stamps take care of.
    if [ -z "$(find "$cache/apt/lists" -name '*Sources*' -mtime -1 -print -quit)" ]; then
        apt_sources apt-get update -q
    fi
}

# The newest version of a source package in a suite. (The security
# archive's sources are left out: the mirror here does not serve them.)
source_version() { # package suite
    apt_sources apt-cache madison "$1" |
        awk -F'|' -v suite="$2" '$3 ~ /Sources/ && $3 ~ (" " suite "/") { gsub(/ /, "", $2); print $2 }' |
        sort -V | tail -n 1
}

# Downloads a source package into the current folder.
fetch_source() { # package version
    apt_sources apt-get source -q --download-only "$1=$2"
}

# --- Recipes: each runs in the unpacked source folder, $prefix is its
# --- install prefix, $dep_NAME the prefix of an earlier library.

recipe_libsodium() {
    dpkg-source -x --no-check ./*.dsc src >/dev/null
    cd src
    # autoreconf itself: the package's autogen.sh would fetch config.guess
    # from the network.
    [ -x configure ] || autoreconf -fi
    ./configure -q --host="$triplet" --prefix="$prefix" --enable-shared --disable-static \
        CC="$triplet-gcc-posix" CFLAGS="-O2"
    make -j"$jobs" -s
    make -s install
}

recipe_openssl() {
    dpkg-source -x --no-check ./*.dsc src >/dev/null
    cd src
    ./Configure mingw64 --cross-compile-prefix="$triplet-" CC=gcc-posix shared no-tests \
        --prefix="$prefix" --libdir=lib
    make -j"$jobs" -s build_sw
    make -s install_sw
}

recipe_freetds() {
    # Only the upstream tarball: the Debian part of the package is not
    # needed to build the library.
    tar -xf ./*.orig.tar.* && cd freetds-*/
    # Built against our OpenSSL, never the host's openssl.pc.
    PKG_CONFIG_LIBDIR="$dep_openssl/lib/pkgconfig" ./configure -q --host="$triplet" \
        --prefix="$prefix" --enable-shared --disable-static \
        --disable-odbc --disable-server --disable-pool --disable-apps --disable-libiconv \
        --with-openssl="$dep_openssl" CC="$triplet-gcc-posix"
    make -j"$jobs" -s
    make -s install
}

recipe_qt() {
    dpkg-source -x --no-check ./*.dsc src >/dev/null
    mkdir build && cd build
    # Only Core, Gui, Widgets and the Windows platform and style plugins;
    # the host's Qt of the same version provides moc, rcc and uic. This is
    # the longest build of all, so whatever the program does not use is left
    # out: HarfBuzz (Windows' own font engines draw the program's Latin
    # text), FreeType, JPEG and GIF, and the second, Direct2D copy of the
    # platform plugin (direct2d1_1; plain direct2d stays, qwindows.dll needs
    # it). Optimised for size: quicker to build, smaller to ship.
    ../src/configure -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr -release -shared \
        -optimize-size -nomake examples -nomake tests -nomake benchmarks \
        -qt-zlib -qt-libpng -no-libjpeg -no-gif -qt-pcre -no-harfbuzz -no-freetype \
        -no-opengl -no-feature-vulkan -no-icu -no-dbus \
        -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-testlib \
        -no-feature-concurrent -no-feature-xml -no-feature-tabletevent \
        -no-feature-androiddeployqt -no-feature-direct2d1_1 \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    cmake --build . --parallel "$jobs"
    cmake --install .
}

# name, source package, suite, libraries it is built against.
deps=(
    "libsodium libsodium bookworm"
    "openssl openssl bookworm"
    "freetds freetds sid openssl"
    "qt qt6-base bookworm"
)

build_one() { # name package suite needs...
    local name=$1 package=$2 suite=$3; shift 3
    local version key prefix work need
    version=$(source_version "$package" "$suite")
    [ -n "$version" ] || { echo "No $package source in $suite" >&2; return 1; }
    prefix=$cache/$name
    key=$({
        echo "$package $version"
        declare -f "recipe_$name"
        "$triplet-g++-posix" --version | head -n 1
        for need in "$@"; do cat "$cache/$need/stamp"; done
    } | sha256sum | cut -d' ' -f1)
    if [ "$(cat "$prefix/stamp" 2>/dev/null)" = "$key" ]; then
        echo "== $name $version: reused ($prefix)"
        return
    fi
    echo "== $name $version: building into $prefix"
    work=$cache/work/$name
    rm -rf "$prefix" "$work"
    mkdir -p "$work"
    # FreeTDS's Debian part may be missing from the archive: apt then
    # fails after leaving the upstream tarball, which is all we use.
    (cd "$work" && fetch_source "$package" "$version") || [ "$name" = freetds ]
    for need in "$@"; do export "dep_$need=$cache/$need"; done
    export prefix
    export -f "recipe_$name"
    (cd "$work" && /usr/bin/time -f '%e %U %S' -o "$work/time" \
        bash -c "set -euo pipefail; recipe_$name")
    awk -v n="$name" -v v="$version" \
        '{ printf "%s %s: wall %.1f min, CPU %.1f min\n", n, v, $1 / 60, ($2 + $3) / 60 }' \
        "$work/time" >"$prefix/build-time"
    cat "$prefix/build-time"
    echo "$key" >"$prefix/stamp"
    rm -rf "$work"
}

main() {
    local entry
    case "${1:-}" in
    --cache-folder) echo "$cache"; return ;;
    --prefixes) for entry in "${deps[@]}"; do echo "${entry%% *}"; done; return ;;
    --install-only) install_missing "${packages[@]}"; return ;;
    esac
    install_missing "${packages[@]}"
    refresh_sources
    local wanted=("$@") name
    for entry in "${deps[@]}"; do
        read -r -a fields <<<"$entry"
        name=${fields[0]}
        if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $name "* ]]; then
            build_one "${fields[@]}"
        fi
    done
}

main "$@"
