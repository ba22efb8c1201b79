#!/usr/bin/env bash
# What encrypting the connection costs the unattended run: the same backup,
# through the same saved connection, to one tds-test-server that speaks TLS as
# SQL Server does, with FreeTDS set by freetds.conf to
#   clear       encryption = off: nothing encrypted;
#   login-only  FreeTDS's default against a server that can encrypt: the
#               login packet alone goes through TLS;
#   whole       encryption = require, the certificate checked against its
#               authority: the login and everything after it in TLS.
# Median wall and processor time over RUNS alternated runs (default 200).
#
#   bench/encryption_overhead.sh        (BIN_DIR=... for other built programs)
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"
runs=${RUNS:-200}
need_tools openssl

# The server's certificate, from an authority of the benchmark's own.
certs=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-certs.XXXXXX")
newkey=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${newkey[@]}" -keyout "$certs/ca.key" -out "$certs/ca.pem" -days 2 \
    -subj "/CN=Quorvane bench CA" -addext basicConstraints=critical,CA:TRUE 2>/dev/null
openssl req "${newkey[@]}" -keyout "$certs/server.key" -out "$certs/server.csr" -subj /CN=localhost 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$certs/server.ext"
openssl x509 -req -in "$certs/server.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" -CAcreateserial \
    -out "$certs/server.pem" -days 2 -extfile "$certs/server.ext" 2>/dev/null

start_server --login backup:secret --database Vendite --certificate "$certs/server.pem" --key "$certs/server.key"
trap 'finish; rm -rf "$certs"' EXIT
prepare_programs Nightly backup secret
run=$work_dir/run
target='D:\Backup\vendite.bak'

conf() { # name, lines of the section [127.0.0.1] besides its host
    printf '[127.0.0.1]\nhost = 127.0.0.1\n%s\n' "$2" >"$work_dir/$1.conf"
}
conf clear 'encryption = off'
conf login-only ''
conf whole "encryption = require
ca file = $certs/ca.pem"
# FreeTDS reads no other file: the home folder is the empty work folder.
with() { echo env "FREETDSCONF=$work_dir/$1.conf" "HOME=$work_dir" "$run/quorvane" Nightly Vendite "$target"; }

echo "== Each once, to see that all of them succeed"
for setting in clear login-only whole; do
    status=0
    $(with $setting) >/dev/null 2>"$work_dir/err" || status=$?
    echo "$setting: exit $status $(head -c 300 "$work_dir/err" | tr '\n' ' ')"
    [ "$status" -eq 0 ] || exit 1
done

echo
echo "== $runs alternated runs (process-runs: wall and CPU from wait4, peak RSS = ru_maxrss)"
"$bin_dir/process-runs" --runs "$runs" --warmup 10 \
    --cmd clear $(with clear) \
    --cmd login-only $(with login-only) \
    --cmd whole $(with whole) | tee "$work_dir/runs.txt"
wall() { awk -v n="$1" '$1 == "result" && $2 == n { sub("wall_ms=", "", $3); print $3 }' "$work_dir/runs.txt"; }
echo
awk -v c="$(wall clear)" -v l="$(wall login-only)" -v w="$(wall whole)" 'BEGIN {
    printf "login-only - clear: %+.3f ms (%.2f x)\n", l - c, l / c
    printf "whole - clear:      %+.3f ms (%.2f x)\n", w - c, w / c
}'
