#!/usr/bin/env bash
# Reproduces every figure of docs/benchmarks.md in one go: builds what the
# benchmarks need in build-bench (the same build type as build.sh), then runs
#   table_bench               the table and its index at 1,000-100,000 rows
#   unattended_overhead.sh    quorvane beside bsqldb, whole processes
#   unattended_table_size.sh  the unattended run on tables of 3 and 100,000 rows
#   backup_wait_cpu.sh        the processor time of a 10-second backup wait
#   window_start.sh           start-up to the main window beside an empty QMainWindow and the bare-Qt form
#   window_start_instructions.sh  the same start-ups' instructions to the first map request (callgrind)
#   databases_page_bench      the Databases page's refresh at 5,000 databases
#   window_bench              the main window on 100,000 saved connections and on none
#   window_backup.sh          the window during a 10-second backup: processor time, accessibility answers
#   encryption_overhead.sh    the unattended run in clear and encrypted
# and keeps each one's output in build-bench/bench-results/.
#
#   bench/run-all.sh [TABLE_DIR]
#   bench/run-all.sh --quick BUILD_DIR [TABLE_DIR]
#
# TABLE_DIR (default /var/tmp) is where table_bench builds and changes its
# tables: it must lie on a disk, not on tmpfs, or waiting for the disk costs
# nothing and the figures say nothing about a real table. Installs the
# Debian packages it needs when they are missing, as build.sh does.
#
# --quick runs every benchmark once more briefly, on the programs already
# built in BUILD_DIR (a build with the benchmarks, as build.sh's): a few
# runs, small tables, 1-second backups. It takes seconds and checks that each
# benchmark still measures; its figures are not the ones to quote.
#
# A benchmark that cannot measure (a program it runs fails, a figure cannot
# be taken) fails, and so does this script, after running the others: it
# names every benchmark that failed, and its output says why.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
if [ "${1:-}" = --quick ]; then
    quick=true
    build=${2:?usage: bench/run-all.sh --quick BUILD_DIR [TABLE_DIR]}
    shift 2
else
    build=build-bench
fi
table_dir=${1:-/var/tmp}
results=$build/bench-results

packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev freetds-dev freetds-bin libsodium-dev
          googletest libgtest-dev libbenchmark-dev fpc fp-units-db hyperfine time xvfb libxcb1-dev
          at-spi2-core python3-pyatspi xdotool dbus imagemagick libssl-dev openssl valgrind)
source packaging/install-missing.sh
install_missing "${packages[@]}"

if ! $quick; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BENCH=ON >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
        --target table_bench window_bench process-runs bench-table quorvane-core-only quorvane quorvane-list \
        tds-test-server empty-qmainwindow bare-qt-form window-start databases_page_bench
fi
mkdir -p "$results"

{
    echo "$(date -u '+%Y-%m-%d %H:%M UTC') on $(uname -srm), $(nproc) processors"
    grep -m1 'model name' /proc/cpuinfo || true
    echo "commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$($quick && echo ', quick run')"
    echo "tables under $table_dir:"
    df -T "$table_dir" | tail -1
} | tee "$results/machine.txt"

# How much each benchmark does: in full, or just enough to see it measure
# (the window's backup needs 2.5 s for one accessibility query).
if $quick; then
    export RUNS=3 ROWS=1000
    table_bench=(--benchmark_filter='/(3|1000)(/|$)|fdatasync')
    databases_page_bench=(--benchmark_filter='/1000(/|$)' --benchmark_min_time=0.01)
    window_bench=(--large_rows=1000 --benchmark_min_time=0.01)
    backup_wait=(RUNS=1 DELAY_MS=1000)
    window_backup=(RUNS=1 DELAY_MS=2500)
else
    table_bench=() databases_page_bench=() window_bench=() backup_wait=() window_backup=()
fi
bin=$build/bin
export BIN_DIR=$bin
failed=()
# measure NAME COMMAND...: one benchmark, its output kept; a failure is
# noted and the next one runs.
measure() {
    local name=$1; shift
    echo; echo "### $name"
    if ! "$@" 2>&1 | tee "$results/$name.txt"; then
        echo "### $name: FAILED, it could not measure" >&2
        failed+=("$name")
    fi
}
measure table_bench "$bin/table_bench" --table_dir="$table_dir" "${table_bench[@]}"
measure unattended_overhead bench/unattended_overhead.sh
measure unattended_table_size bench/unattended_table_size.sh
measure backup_wait_cpu env "${backup_wait[@]}" bench/backup_wait_cpu.sh
measure window_start bench/window_start.sh
measure window_start_instructions bench/window_start_instructions.sh
measure databases_page_bench "$bin/databases_page_bench" "${databases_page_bench[@]}"
measure window_bench "$bin/window_bench" --table_dir="$table_dir" "${window_bench[@]}"
measure window_backup env "${window_backup[@]}" bench/window_backup.sh
measure encryption_overhead bench/encryption_overhead.sh
echo; echo "Results kept in $results/"
if [ ${#failed[@]} -gt 0 ]; then
    echo "benchmarks that could not measure: ${failed[*]}" >&2
    exit 1
fi
