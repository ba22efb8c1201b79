#!/usr/bin/env bash
# The instructions the window's start-up executes, counted by callgrind from
# the process's first instruction (the dynamic loader's) to the moment it
# first asks the X server to map a window (xcb_map_window): quorvane beside
# the same form shown by a bare Qt program (bare-qt-form) and an empty
# QMainWindow, each once, on its own Xvfb. Counts do not vary from run to
# run the way times do, so a change of a few percent shows; with
# BASE_BIN_DIR=..., that build's quorvane is counted beside the same table.
# Each count's callgrind profile is kept in OUT_DIR when one is given, for
# callgrind_annotate.
#
#   bench/window_start_instructions.sh [OUT_DIR]   (BIN_DIR=... for other built programs)
set -euo pipefail
. "$(dirname "$0")/window-common.sh"
out_dir=${1:-}
need_built empty-qmainwindow bare-qt-form
command -v valgrind >/dev/null || { echo "missing: apt-get install valgrind" >&2; exit 1; }
command -v callgrind_annotate >/dev/null || { echo "missing: apt-get install valgrind" >&2; exit 1; }
prepare_window_programs
start_display

# count NAME PROGRAM: the instructions to the first map request, with the
# program in a D-Bus session as on a desktop; the program is ended once
# callgrind has written them.
count() {
    local name=$1 program=$2 profile=$work_dir/$1.callgrind
    dbus-run-session -- bash -c '
        valgrind --tool=callgrind --dump-before=xcb_map_window --callgrind-out-file="$1" "$2" \
            >/dev/null 2>"$1.log" &
        pid=$!
        for _ in $(seq 600); do
            [ -s "$1.1" ] && break
            kill -0 $pid 2>/dev/null || break
            sleep 0.1
        done
        kill $pid 2>/dev/null
        wait $pid 2>/dev/null
        exit 0' count "$profile" "$program" 2>/dev/null
    [ -s "$profile.1" ] || { echo "$name mapped no window under callgrind: $(tail -3 "$profile.log")" >&2; exit 1; }
    [ -n "$out_dir" ] && mkdir -p "$out_dir" && cp "$profile.1" "$out_dir/$name.callgrind"
    local total
    total=$(callgrind_annotate "$profile.1" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    echo "result $name instructions=$total"
}

{
    count empty-qmainwindow "$bin_dir/empty-qmainwindow"
    count bare-qt-form "$bin_dir/bare-qt-form"
    count quorvane "$work_dir/run/quorvane"
    # An if, not &&: without a base build the group must still end well.
    if [ -n "$base_dir" ]; then
        count quorvane-base "$work_dir/base/quorvane"
    fi
} | tee "$work_dir/counts.txt"
instructions() { awk -v n="$1" '$1 == "result" && $2 == n { sub("instructions=", "", $3); print $3 }' "$work_dir/counts.txt"; }
echo
awk -v q="$(instructions quorvane)" -v b="$(instructions bare-qt-form)" -v f="$(instructions empty-qmainwindow)" \
    -v p="$(instructions quorvane-base)" 'BEGIN {
    printf "quorvane: %.1f M instructions, %.2f x the bare-Qt form (%.1f M), %.2f x the empty QMainWindow (%.1f M)\n",
           q / 1e6, q / b, b / 1e6, q / f, f / 1e6
    if (p != "")
        printf "the base build: %.1f M, %.2f x the bare-Qt form; this build / the base: %.2f\n", p / 1e6, p / b, q / p
}'
