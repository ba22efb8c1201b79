#!/usr/bin/env bash
# The wait: while tds-test-server takes DELAY_MS (default 10000) over the
# backup, the processor time (user + system) of the whole unattended run.
# Target: at most 20 ms, which only a program that sleeps on the socket until
# the server answers can meet. bsqldb waits beside it for comparison, and
# quorvane-core-only (the same run without the window libraries) shows how
# much of quorvane's time is loading them; strace counts the system calls of
# one more run: a few dozen polls and reads in all, not one per tick.
#
#   bench/backup_wait_cpu.sh        (RUNS=3 runs each; BIN_DIR=... for other built programs)
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"
delay=${DELAY_MS:-10000}
runs=${RUNS:-3}
need_tools bsqldb

start_server --login backup:secret --database Vendite --backup-delay-ms "$delay"
prepare_programs Nightly backup secret
target='D:\Backup\vendite.bak'
write_backup_sql Vendite "$target" "$work_dir/backup.sql"
quorvane=("$work_dir/run/quorvane" Nightly Vendite "$target")

echo "== $runs runs each, the server taking $delay ms over every backup"
"$bin_dir/process-runs" --runs "$runs" --warmup 0 \
    --cmd quorvane "${quorvane[@]}" \
    --cmd quorvane-core-only "$work_dir/run/quorvane-core-only" Nightly Vendite "$target" \
    --cmd bsqldb bsqldb -S "127.0.0.1:$port" -U backup -P secret -i "$work_dir/backup.sql" |
    tee "$work_dir/runs.txt"
awk '$1 == "result" && $2 == "quorvane" {
    split($3, w, "="); split($4, c, "=")
    printf "quorvane: %.3f ms of processor time over a %.0f ms run (target <= 20 ms): %s\n",
           c[2], w[2], (c[2] <= 20 ? "met" : "MISSED") }' "$work_dir/runs.txt"

if command -v strace >/dev/null; then
    echo
    echo "== System calls of one more run of quorvane (strace -f -c), those made 5 times or more"
    strace -f -c -o "$work_dir/strace" "${quorvane[@]}" >/dev/null 2>&1 || true
    awk 'NR <= 2 || /^-/ || ($4 + 0 >= 5) || /total/' "$work_dir/strace"
fi
