#!/usr/bin/env bash
# Start-up speed of the window: from process start to the main window mapped
# on an X server (its own Xvfb), quorvane beside the floor any Qt 6 program
# pays, an empty QMainWindow, and beside the same form shown by a bare Qt
# program (bare-qt-form: the window's definitions through uic, Qt's classes
# for ours, opening on the Server page); RUNS alternated runs each (default
# 30) after a warm-up. With BASE_BIN_DIR=..., that build's quorvane runs in
# the same rounds, beside the same table. Targets: quorvane's median within
# 1.10 x the bare form's, within 1.3 x the floor's and under 500 ms.
#
#   bench/window_start.sh        (BIN_DIR=... for other built programs)
set -euo pipefail
. "$(dirname "$0")/window-common.sh"
runs=${RUNS:-30}
need_built empty-qmainwindow bare-qt-form window-start
prepare_window_programs
start_display

base=()
[ -n "$base_dir" ] && base=(--cmd quorvane-base "$work_dir/base/quorvane")
# Inside a D-Bus session, as on a desktop: without one, every Qt program
# would start a bus of its own (dbus-launch) while it starts, and the figures
# would measure that.
echo "Xvfb on $DISPLAY, a D-Bus session; $runs alternated runs after 3 warm-up rounds"
dbus-run-session -- "$bin_dir/window-start" --runs "$runs" --warmup 3 \
    --cmd empty-qmainwindow "$bin_dir/empty-qmainwindow" \
    --cmd bare-qt-form "$bin_dir/bare-qt-form" \
    --cmd quorvane "$work_dir/run/quorvane" "${base[@]}" | tee "$work_dir/runs.txt"
median() { awk -v n="$1" '$1 == "result" && $2 == n { sub("median_ms=", "", $3); print $3 }' "$work_dir/runs.txt"; }
echo
awk -v q="$(median quorvane)" -v f="$(median empty-qmainwindow)" -v b="$(median bare-qt-form)" 'BEGIN {
    printf "quorvane / bare-Qt form median: %.2f (target <= 1.10): %s\n", q / b, (q / b <= 1.10 ? "met" : "MISSED")
    printf "quorvane / empty QMainWindow median: %.2f (target <= 1.3): %s\n", q / f, (q / f <= 1.3 ? "met" : "MISSED")
    printf "quorvane median: %.1f ms (target < 500 ms): %s\n", q, (q < 500 ? "met" : "MISSED")
}'
if [ -n "$base_dir" ]; then
    awk -v q="$(median quorvane)" -v p="$(median quorvane-base)" -v b="$(median bare-qt-form)" 'BEGIN {
        printf "the base build: %.1f ms, %.2f x the bare-Qt form; this build / the base: %.2f\n", p, p / b, q / p }'
fi
