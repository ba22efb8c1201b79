#!/usr/bin/env bash
# The unattended run's whole-process cost beside FreeTDS's own bsqldb sending
# the same backup statement to the same tds-test-server with the same login:
# median wall time (target: at most 1.5 x bsqldb's), processor time and peak
# resident size, over RUNS alternated runs (default 200). Then what the
# difference is made of:
#   - quorvane-core-only: the same run without the window libraries linked;
#   - bsqldb-4-batches: bsqldb sending quorvane's four batches (the set-up
#     statements, the backup, the closing rollback);
#   - the shared libraries each program loads and the dynamic loader's time.
#
#   bench/unattended_overhead.sh        (BIN_DIR=... for other built programs)
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"
runs=${RUNS:-200}
need_tools bsqldb /usr/bin/time hyperfine

start_server --login backup:secret --database Vendite
prepare_programs Nightly backup secret
run=$work_dir/run
target='D:\Backup\vendite.bak'
write_backup_sql Vendite "$target" "$work_dir/backup.sql"
{
    echo "set textsize 2147483647 set quoted_identifier on"; echo go
    echo "SET TRANSACTION ISOLATION LEVEL READ COMMITTED"; echo go
    cat "$work_dir/backup.sql"; echo go
    echo "if @@trancount > 0 rollback"
} >"$work_dir/four.sql"

quorvane=("$run/quorvane" Nightly Vendite "$target")
core=("$run/quorvane-core-only" Nightly Vendite "$target")
bsqldb=(bsqldb -S "127.0.0.1:$port" -U backup -P secret -i "$work_dir/backup.sql")
bsqldb4=(bsqldb -S "127.0.0.1:$port" -U backup -P secret -i "$work_dir/four.sql")

echo "== Each once, to see that all of them succeed"
for cmd in quorvane core bsqldb bsqldb4; do
    declare -n c=$cmd
    status=0
    "${c[@]}" >/dev/null 2>"$work_dir/err" || status=$?
    echo "$cmd: exit $status $(head -c 300 "$work_dir/err" | tr '\n' ' ')"
    # A program that fails would be timed failing.
    [ "$status" -eq 0 ] || exit 1
done

echo
echo "== $runs alternated runs (process-runs: wall and CPU from wait4, peak RSS = ru_maxrss)"
"$bin_dir/process-runs" --runs "$runs" --warmup 10 \
    --cmd bsqldb "${bsqldb[@]}" \
    --cmd quorvane "${quorvane[@]}" \
    --cmd quorvane-core-only "${core[@]}" \
    --cmd bsqldb-4-batches "${bsqldb4[@]}" | tee "$work_dir/runs.txt"
wall() { awk -v n="$1" '$1 == "result" && $2 == n { sub("wall_ms=", "", $3); print $3 }' "$work_dir/runs.txt"; }
echo
awk -v q="$(wall quorvane)" -v b="$(wall bsqldb)" -v c="$(wall quorvane-core-only)" -v b5="$(wall bsqldb-4-batches)" 'BEGIN {
    printf "quorvane / bsqldb median wall time: %.2f (target <= 1.5): %s\n", q / b, (q / b <= 1.5 ? "met" : "MISSED")
    printf "  window libraries linked (quorvane - quorvane-core-only): %.3f ms\n", q - c
    printf "  three more batches (bsqldb-4-batches - bsqldb):         %.3f ms\n", b5 - b
    printf "  the rest (core-only - bsqldb-4-batches):                %.3f ms\n", c - b5
    printf "quorvane-core-only / bsqldb: %.2f\n", c / b
}'

echo
echo "== Peak resident size by /usr/bin/time -f %M (KiB), one run each"
for cmd in quorvane core bsqldb; do
    declare -n c=$cmd
    /usr/bin/time -f "$cmd: %M KiB" "${c[@]}" >/dev/null 2>"$work_dir/time" || true
    tail -1 "$work_dir/time"
done

echo
echo "== Shared libraries loaded, and the dynamic loader's start-up (LD_DEBUG=statistics)"
for cmd in quorvane core bsqldb; do
    declare -n c=$cmd
    program=$(command -v "${c[0]}")
    libs=$(ldd "$program" | grep -c '=>' || true)
    LD_DEBUG=statistics "${c[@]}" >/dev/null 2>"$work_dir/ld" || true
    cycles=$(awk '/total startup time in dynamic loader/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+$/) n = $i; print n; exit }' "$work_dir/ld")
    relocs=$(awk '/final number of relocations:/ { print $NF; exit }' "$work_dir/ld")
    mhz=$(awk -F: '/cpu MHz/ { print $2; exit }' /proc/cpuinfo)
    awk -v n="$cmd" -v l="$libs" -v cy="${cycles:-0}" -v r="${relocs:-?}" -v m="${mhz:-0}" 'BEGIN {
        printf "%-8s %3d libraries, %s relocations, loader start-up %s cycles (~%.2f ms)\n", n, l, r, cy, (m > 0 ? cy / m / 1000 : 0) }'
done
echo "libraries quorvane loads that quorvane-core-only does not:"
comm -23 <(ldd "$run/quorvane" | awk '/=>/ {print $1}' | sort) \
         <(ldd "$run/quorvane-core-only" | awk '/=>/ {print $1}' | sort) | tr '\n' ' '
echo

echo
echo "== Cross-check with hyperfine (not alternated: each program's runs in a row)"
hyperfine -N --warmup 10 --runs "$(( runs < 50 ? runs : 50 ))" --style basic \
    -n bsqldb "${bsqldb[*]}" -n quorvane "${quorvane[0]} Nightly Vendite '$target'" 2>&1 |
    grep -vE '^\s*$'
