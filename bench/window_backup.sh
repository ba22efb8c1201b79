#!/usr/bin/env bash
# The window during a 10-second backup: processor time of the whole window
# process beside the unattended run's (target <= 1.5x), and the time it takes
# to answer an accessibility query (target < 100 ms). See window_backup.py.
#
#   bench/window_backup.sh        (RUNS=3, DELAY_MS=10000; BIN_DIR=... for other built programs)
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
bin_dir=$(cd "${BIN_DIR:-$bench_dir/../build-bench/bin}" && pwd)
config=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-config.XXXXXX")
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME=$config
exec dbus-run-session -- /usr/bin/python3 "$bench_dir/window_backup.py" "$bin_dir" "${RUNS:-3}"
