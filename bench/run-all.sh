#!/usr/bin/env bash
# Reproduces every figure of docs/benchmarks.md in one go: builds what the
# benchmarks need in build-bench (the same build type as build.sh), then runs
#   table_bench               the table and its index at 1,000-100,000 rows
#   unattended_overhead.sh    quorvane beside bsqldb, whole processes
#   backup_wait_cpu.sh        the processor time of a 10-second backup wait
#   window_start.sh           start-up to the main window beside an empty QMainWindow
#   databases_page_bench      the Databases page's refresh at 5,000 databases
#   window_bench              the main window on 100,000 saved connections and on none
#   window_backup.sh          the window during a 10-second backup: processor time, accessibility answers
#   encryption_overhead.sh    the unattended run in clear and encrypted
# and keeps each one's output in build-bench/bench-results/.
#
#   bench/run-all.sh [TABLE_DIR]
#
# TABLE_DIR (default /var/tmp) is where table_bench builds and changes its
# tables: it must lie on a disk, not on tmpfs, or waiting for the disk costs
# nothing and the figures say nothing about a real table. Installs the
# Debian packages it needs when they are missing, as build.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
table_dir=${1:-/var/tmp}
build=build-bench
results=$build/bench-results

packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev freetds-dev freetds-bin libsodium-dev
          googletest libgtest-dev libbenchmark-dev fpc fp-units-db hyperfine time xvfb libxcb1-dev
          at-spi2-core python3-pyatspi xdotool dbus imagemagick libssl-dev openssl)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
    --target table_bench window_bench process-runs quorvane-core-only quorvane quorvane-list tds-test-server \
    empty-qmainwindow window-start databases_page_bench
mkdir -p "$results"

{
    echo "$(date -u '+%Y-%m-%d %H:%M UTC') on $(uname -srm), $(nproc) processors"
    grep -m1 'model name' /proc/cpuinfo || true
    echo "tables under $table_dir:"
    df -T "$table_dir" | tail -1
} | tee "$results/machine.txt"

echo; echo "### table_bench"
"$build/bin/table_bench" --table_dir="$table_dir" | tee "$results/table_bench.txt"
echo; echo "### unattended_overhead.sh"
BIN_DIR=$build/bin bench/unattended_overhead.sh | tee "$results/unattended_overhead.txt"
echo; echo "### backup_wait_cpu.sh"
BIN_DIR=$build/bin bench/backup_wait_cpu.sh | tee "$results/backup_wait_cpu.txt"
echo; echo "### window_start.sh"
BIN_DIR=$build/bin bench/window_start.sh | tee "$results/window_start.txt"
echo; echo "### databases_page_bench"
"$build/bin/databases_page_bench" 2>/dev/null | tee "$results/databases_page_bench.txt"
echo; echo "### window_bench"
"$build/bin/window_bench" --table_dir="$table_dir" | tee "$results/window_bench.txt"
echo; echo "### window_backup.sh"
BIN_DIR=$build/bin bench/window_backup.sh 2>/dev/null | tee "$results/window_backup.txt"
echo; echo "### encryption_overhead.sh"
BIN_DIR=$build/bin bench/encryption_overhead.sh | tee "$results/encryption_overhead.txt"
echo; echo "Results kept in $results/"
