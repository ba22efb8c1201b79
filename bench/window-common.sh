# Shared by the benchmarks of the window's start-up: the program as a user
# has it, beside a table of a few saved connections (and, with
# BASE_BIN_DIR=..., an earlier build's beside a copy of the same table), on
# an X server of their own. Sourced, not run.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin_dir=$(cd "${BIN_DIR:-$bench_dir/../build-bench/bin}" && pwd)
base_dir=${BASE_BIN_DIR:+$(cd "$BASE_BIN_DIR" && pwd)}

# need_built PROGRAM...: each built in $bin_dir; Xvfb and a D-Bus session
# at hand.
need_built() {
    for built in quorvane libquorvane-gui.so quorvane-list "$@"; do
        [ -e "$bin_dir/$built" ] || { echo "missing $bin_dir/$built: build with bench/run-all.sh" >&2; exit 1; }
    done
    if [ -n "$base_dir" ]; then
        for built in quorvane libquorvane-gui.so; do
            [ -e "$base_dir/$built" ] || { echo "missing $base_dir/$built (BASE_BIN_DIR)" >&2; exit 1; }
        done
    fi
    command -v Xvfb >/dev/null || { echo "missing: apt-get install xvfb" >&2; exit 1; }
    command -v dbus-run-session >/dev/null || { echo "missing: apt-get install dbus" >&2; exit 1; }
}

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench.XXXXXX")
xvfb_pid=""
finish() {
    # Only the X server this script started.
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work_dir"
    return 0
}
trap finish EXIT

# prepare_window_programs: $work_dir/run/quorvane beside its table, which
# holds a few saved connections (opening it, and applying the first one, is
# part of starting); with BASE_BIN_DIR, $work_dir/base/quorvane, that
# build's, beside a copy of the same table.
prepare_window_programs() {
    # The key of the saved passwords stays in the benchmark's folder.
    export XDG_CONFIG_HOME="$work_dir/config"
    unset CREDENTIALS_DIRECTORY
    local run=$work_dir/run
    mkdir "$run"
    cp "$bin_dir/quorvane" "$bin_dir/libquorvane-gui.so" "$bin_dir/quorvane-list" "$run/"
    "$run/quorvane-list" init "$run" >/dev/null
    for d in Archivio Produzione Sede; do
        "$run/quorvane-list" add --dir "$run" --descr "$d" --host 127.0.0.1 --port 1 --user backup \
            --password-stdin <<<secret >/dev/null
    done
    if [ -n "$base_dir" ]; then
        mkdir "$work_dir/base"
        cp "$base_dir/quorvane" "$base_dir/libquorvane-gui.so" "$run/list.srv" "$run/list.mdx" "$work_dir/base/"
    fi
}

# start_display: an Xvfb of their own, $DISPLAY naming it.
start_display() {
    # Xvfb chooses a free display and writes its number on the given descriptor.
    Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$work_dir/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work_dir/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -1 "$work_dir/display")"
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}
