# Shared by the whole-process benchmark scripts: a TDS test server of our
# own, a saved-connections table beside copies of the programs, and the
# tools the figures are taken with. Sourced, not run.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin_dir=$(cd "${BIN_DIR:-$bench_dir/../build-bench/bin}" && pwd)
work_dir=""
server_pid=""

# Checks that each named program is there; names the Debian package of any
# that is missing.
need_tools() {
    local missing=()
    declare -A package=([bsqldb]=freetds-bin [hyperfine]=hyperfine [/usr/bin/time]=time [strace]=strace)
    for tool in "$@"; do
        command -v "$tool" >/dev/null || missing+=("${package[$tool]:-$tool}")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "missing: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    for built in tds-test-server quorvane quorvane-core-only quorvane-list process-runs; do
        [ -x "$bin_dir/$built" ] || { echo "missing $bin_dir/$built: build with bench/run-all.sh" >&2; exit 1; }
    done
}

finish() {
    # Only the server this script started.
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$work_dir" ] && rm -rf "$work_dir"
    return 0
}

# start_server OPTIONS...: a tds-test-server on a free loopback port; sets
# $port.
start_server() {
    work_dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench.XXXXXX")
    trap finish EXIT
    # The key of the saved passwords the benchmark makes stays in its folder.
    export XDG_CONFIG_HOME="$work_dir/config"
    unset CREDENTIALS_DIRECTORY
    # The server writes a small file for each backup, under the path it is
    # given, from its own folder: keep them in ours.
    (cd "$work_dir" && exec "$bin_dir/tds-test-server" "$@" >server.out 2>server.err) &
    server_pid=$!
    # The output file is made by the server's shell once it runs, which on
    # a busy machine may be after the first look: until then there is no
    # port to read, not a failure. A loaded machine gets up to 20 s.
    for _ in $(seq 400); do
        port=$(awk '/^port /{print $2; exit}' "$work_dir/server.out" 2>/dev/null || true)
        [ -n "$port" ] && return 0
        sleep 0.05
    done
    echo "tds-test-server did not start: $(cat "$work_dir/server.err")" >&2
    exit 1
}

# prepare_programs DESCRIPTION USER PASSWORD: copies of quorvane and
# quorvane-core-only in $work_dir/run beside a list.srv whose one saved
# connection has that description and login, pointing at the server.
prepare_programs() {
    local run=$work_dir/run
    mkdir -p "$run"
    cp "$bin_dir/quorvane" "$bin_dir/quorvane-core-only" "$run/"
    "$bin_dir/quorvane-list" init "$run"
    "$bin_dir/quorvane-list" add --dir "$run" --descr "$1" --host "127.0.0.1:$port" --user "$2" \
        --password-stdin <<<"$3"
}

# The backup statement as quorvane sends it, for bsqldb.
write_backup_sql() { # database file path
    printf 'BACKUP DATABASE [%s]\nTO DISK = N'"'"'%s'"'"'\nWITH FORMAT\n' "$1" "$2" >"$3"
}
