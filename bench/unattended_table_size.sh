#!/usr/bin/env bash
# The unattended run's cost against the size of its table: the same backup
# through the same saved connection, found in a list.srv of 3 rows and in
# one of ROWS rows (default 100,000; the others of the benchmarks' kind, see
# BenchTables), ROUNDS alternated runs (default 100). Target: median wall
# time and peak resident size at ROWS within 1.2 x those at 3 rows.
#
# With BASE_BIN_DIR=... the programs of another build (an earlier commit,
# say) run beside these in the same rounds, on the same tables, so that
# before and after are measured side by side.
#
#   bench/unattended_table_size.sh        (BIN_DIR=... for other built programs)
set -euo pipefail
. "$(dirname "$0")/bench-common.sh"
runs=${RUNS:-100}
rows=${ROWS:-100000}
need_tools
[ -x "$bin_dir/bench-table" ] || { echo "missing $bin_dir/bench-table: build with bench/run-all.sh" >&2; exit 1; }
base_dir=${BASE_BIN_DIR:+$(cd "$BASE_BIN_DIR" && pwd)}

start_server --login backup:secret --database Vendite
target='D:\Backup\vendite.bak'
description='Site 050000 nightly'
commands=()
# table_of ROWS: a folder with quorvane (and the base build's, as
# quorvane-base) beside a table of that many rows, one of them the saved
# connection the run looks for.
table_of() {
    local dir=$work_dir/rows-$1
    mkdir -p "$dir"
    "$bin_dir/bench-table" "$dir" $(($1 - 1))
    "$bin_dir/quorvane-list" add --dir "$dir" --descr "$description" --host "127.0.0.1:$port" --user backup \
        --password-stdin <<<secret >/dev/null
    cp "$bin_dir/quorvane" "$dir/"
    commands+=(--cmd "quorvane-$1" "$dir/quorvane" "$description" Vendite "$target")
    if [ -n "$base_dir" ]; then
        cp "$base_dir/quorvane" "$dir/quorvane-base"
        commands+=(--cmd "base-$1" "$dir/quorvane-base" "$description" Vendite "$target")
    fi
}
table_of 3
table_of "$rows"

echo "== $runs alternated runs, tables of 3 and $rows rows (process-runs: wall and CPU from wait4, peak RSS = ru_maxrss)"
"$bin_dir/process-runs" --runs "$runs" --warmup 5 "${commands[@]}" | tee "$work_dir/runs.txt"
figure() { awk -v n="$1" -v f="$2" '$1 == "result" && $2 == n { for (i = 3; i <= NF; i++) if (index($i, f "=") == 1) { sub(f "=", "", $i); print $i } }' "$work_dir/runs.txt"; }
echo
for build in quorvane ${base_dir:+base}; do
    awk -v b="$build" -v r="$rows" -v w3="$(figure "$build-3" wall_ms)" -v wn="$(figure "$build-$rows" wall_ms)" \
        -v p3="$(figure "$build-3" peak_kib)" -v pn="$(figure "$build-$rows" peak_kib)" 'BEGIN {
        printf "%s, %d rows / 3 rows: wall %.2f (%.3f / %.3f ms), peak resident %.2f (%.0f / %.0f KiB); target <= 1.2: %s\n",
               b, r, wn / w3, wn, w3, pn / p3, pn, p3, (wn / w3 <= 1.2 && pn / p3 <= 1.2 ? "met" : "MISSED") }'
done
