#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quorvane, builds it, and then either starts
# the program or runs every test.
#
#   ./build.sh run    install what is missing, build, start the program
#   ./build.sh test   install what is missing, build (plain and with
#                     AddressSanitizer + UndefinedBehaviorSanitizer), run all
#                     tests and every benchmark briefly, check the packages
#                     installed for real, give every fuzzer a short run, and
#                     build the Windows program and test it under wine
set -euo pipefail
cd "$(dirname "$0")"

# What building and running the program needs; Qt's own dialogs and buttons
# take their Italian texts from qt6-translations-l10n.
run_packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev freetds-dev libsodium-dev
              qt6-translations-l10n)
# What the tests, benchmarks and fuzzers add: FreeTDS's own tools, the test
# libraries, the independent dBase reader's compiler, clang for libFuzzer,
# OpenSSL for the test server's TLS and the tool that makes its certificates.
test_packages=(freetds-bin googletest libgtest-dev libbenchmark-dev fpc fp-units-db
               clang libclang-rt-14-dev hyperfine time libssl-dev openssl)
# The window tests on a real X server: Xvfb, the accessibility bus and its
# Python client, xdotool for clicks and keys, a D-Bus session, screenshots;
# the X client library the start-up benchmark watches the server with, and
# callgrind, which counts the start-up's instructions.
test_packages+=(xvfb at-spi2-core python3-pyatspi xdotool dbus imagemagick libxcb1-dev valgrind)
# The packages and what checks them: dpkg-shlibdeps, lintian, the desktop
# entry's and AppStream's validators, the manual pages' checker, and
# bash-completion to run the completion with.
test_packages+=(dpkg-dev lintian desktop-file-utils appstream mandoc bash-completion)
# What checks a schedule's forms: systemd-analyze verify for its units,
# xmllint for its task's XML.
test_packages+=(systemd libxml2-utils)

source packaging/install-missing.sh

jobs=$(nproc 2>/dev/null || echo 2)

build() { # dir, cmake options...
    local dir=$1; shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
run)
    install_missing "${run_packages[@]}"
    build build -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF
    exec build/bin/quorvane
    ;;
test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    packaging/windows/build.sh --install-only
    # The Windows build's libraries are built from source once and cached
    # outside the checkout. That first build is the longest step of all, so
    # it runs beside the rest, using the time the tests spend waiting, in a
    # session of its own that a run stopping early stops too. Where the
    # kernel shares the CPU out by session (autogroups, on in Debian's), that
    # session gets an even share whatever its nice value says.
    mkdir -p build-windows
    setsid -w nice -n 15 packaging/windows/build-deps.sh >build-windows/deps.log 2>&1 &
    windows_deps=$!
    trap 'kill -- -$windows_deps 2>/dev/null || true' EXIT
    build build
    # Qt's and fontconfig's caches live as long as the process: not our leaks.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    # GCC 12's sanitizer runtime misreads the bounds of the thread-local
    # storage of a library loaded with dlopen (FreeTDS's TLS stack, loaded by
    # the first connection) under Debian 12's glibc, and its leak checker
    # crashes scanning them at exit ("Tracer caught signal 11"; the range it
    # prints starts near address 0). That storage is left out of the scan;
    # the heap, the stacks and the static thread-local storage are scanned.
    export ASAN_OPTIONS="intercept_tls_get_addr=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    build build-sanitize -DQUORVANE_SANITIZE=ON -DQUORVANE_BENCH=OFF
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir build --output-on-failure -j "$jobs"
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    # Every benchmark once, briefly, on the programs just built: one that can
    # no longer measure fails the run the day it breaks.
    bench/run-all.sh --quick build
    # The .deb and the portable folder, installed for real (as root only).
    packaging/check-packages.sh build
    # A short pass of every fuzzer (clang's libFuzzer), replaying the inputs
    # of earlier findings first.
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQUORVANE_FUZZ=ON -DQUORVANE_TESTS=OFF \
        -DQUORVANE_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target quorvane_fuzzers
    fuzz/run-short.sh build-fuzz 30
    # The Windows program, tested under wine against the Linux test server.
    if ! wait "$windows_deps"; then
        tail -n 50 build-windows/deps.log >&2
        exit 1
    fi
    trap - EXIT
    rm -rf build-windows/package
    packaging/windows/build.sh build-windows/package
    packaging/windows/test-under-wine.sh build-windows/package/quorvane-*-windows-x86_64.zip build \
        build-windows/test-output
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
