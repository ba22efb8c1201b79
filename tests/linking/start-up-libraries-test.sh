#!/usr/bin/env bash
# The programs start without FreeTDS's DB-Library and what it brings (a TLS
# stack, Kerberos): neither they nor the windows' library name it among the
# libraries they need. They load it when they first talk to a server, which
# every test of a login, a listing or a backup goes through.
#
#   start-up-libraries-test.sh BUILD_DIR
set -euo pipefail

build=$1
failed=0
for file in bin/quorvane bin/quorvane-list bin/libquorvane-gui.so; do
    [ -e "$build/$file" ] || { echo "FAILED: $file is not built" >&2; failed=1; continue; }
    needed=$(readelf -d "$build/$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    [ -n "$needed" ] || { echo "FAILED: $file needs no library at all: not what readelf was expected to show" >&2; failed=1; }
    if grep -q '^libsybdb' <<<"$needed"; then
        echo "FAILED: $file is linked to FreeTDS's library: $(tr '\n' ' ' <<<"$needed")" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1
echo "no program loads FreeTDS's library at start"
