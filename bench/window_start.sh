#!/usr/bin/env bash
# Start-up speed of the window: from process start to the main window mapped
# on an X server (its own Xvfb), quorvane beside the floor any Qt 6 program
# pays, an empty QMainWindow, and beside the same form shown by a bare Qt
# program (bare-qt-form: the window's definitions through uic, Qt's classes
# for ours, opening on the Server page); RUNS alternated runs each (default
# 30) after a warm-up. Targets: quorvane's median within 1.10 x the bare
# form's, within 1.3 x the floor's and under 500 ms.
#
#   bench/window_start.sh        (BIN_DIR=... for other built programs)
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
bin_dir=$(cd "${BIN_DIR:-$bench_dir/../build-bench/bin}" && pwd)
runs=${RUNS:-30}
for built in quorvane libquorvane-gui.so quorvane-list empty-qmainwindow bare-qt-form window-start; do
    [ -e "$bin_dir/$built" ] || { echo "missing $bin_dir/$built: build with bench/run-all.sh" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "missing: apt-get install xvfb" >&2; exit 1; }
command -v dbus-run-session >/dev/null || { echo "missing: apt-get install dbus" >&2; exit 1; }

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench.XXXXXX")
xvfb_pid=""
finish() {
    # Only the X server this script started.
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work_dir"
    return 0
}
trap finish EXIT

# The program as a user has it: beside its table, which holds a few saved
# connections (opening it, and applying the first one, is part of starting).
run=$work_dir/run
mkdir "$run"
cp "$bin_dir/quorvane" "$bin_dir/libquorvane-gui.so" "$bin_dir/quorvane-list" "$run/"
"$run/quorvane-list" init "$run" >/dev/null
for d in Archivio Produzione Sede; do
    "$run/quorvane-list" add --dir "$run" --descr "$d" --host 127.0.0.1 --port 1 --user backup \
        --password-stdin <<<secret >/dev/null
done

# Xvfb chooses a free display and writes its number on the given descriptor.
Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$work_dir/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work_dir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work_dir/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# Inside a D-Bus session, as on a desktop: without one, every Qt program
# would start a bus of its own (dbus-launch) while it starts, and the figures
# would measure that.
echo "Xvfb on $DISPLAY, a D-Bus session; $runs alternated runs after 3 warm-up rounds"
dbus-run-session -- "$bin_dir/window-start" --runs "$runs" --warmup 3 \
    --cmd empty-qmainwindow "$bin_dir/empty-qmainwindow" \
    --cmd bare-qt-form "$bin_dir/bare-qt-form" \
    --cmd quorvane "$run/quorvane" | tee "$work_dir/runs.txt"
median() { awk -v n="$1" '$1 == "result" && $2 == n { sub("median_ms=", "", $3); print $3 }' "$work_dir/runs.txt"; }
echo
awk -v q="$(median quorvane)" -v f="$(median empty-qmainwindow)" -v b="$(median bare-qt-form)" 'BEGIN {
    printf "quorvane / bare-Qt form median: %.2f (target <= 1.10): %s\n", q / b, (q / b <= 1.10 ? "met" : "MISSED")
    printf "quorvane / empty QMainWindow median: %.2f (target <= 1.3): %s\n", q / f, (q / f <= 1.3 ? "met" : "MISSED")
    printf "quorvane median: %.1f ms (target < 500 ms): %s\n", q, (q < 500 ? "met" : "MISSED")
}'
