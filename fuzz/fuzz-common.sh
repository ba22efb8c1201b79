# Shared by run-short.sh and run-long.sh (sourced, not run).

fuzz_targets=(table command_line backup_statement)
fuzz_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The ids of fuzz/known-open, comma-separated.
QUORVANE_FUZZ_KNOWN_OPEN=$(sed -e 's/#.*//' "$fuzz_dir/known-open" | awk 'NF { print $1 }' | paste -sd, -)
export QUORVANE_FUZZ_KNOWN_OPEN

# Sanitizer reports stop the run; leaks count as findings too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}${UBSAN_OPTIONS:+:}print_stacktrace=1:halt_on_error=1"

# Longest input per target: a table with its index needs room; the others
# are short texts.
max_len_of() {
    case $1 in
    table) echo 16384 ;;
    *) echo 4096 ;;
    esac
}

# A scratch folder for the table fuzzer's files, on tmpfs when there is one.
make_scratch() {
    local base=/tmp
    [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
    mktemp -d "$base/quorvane-fuzz.XXXXXX"
}

# The key of the saved passwords that the table fuzzer makes lives in the
# scratch folder, never in the user's own configuration folder.
use_scratch_config() { # scratch
    export XDG_CONFIG_HOME="$1/config"
    unset CREDENTIALS_DIRECTORY
}

# libFuzzer's options for a target, one a line. One process fuzzes (no -jobs
# or -workers: with them libFuzzer forks workers that log to ./fuzz-N.log).
options_of() { # target findings
    local dict="$fuzz_dir/dict/$1.dict"
    printf '%s\n' -timeout=10 -rss_limit_mb=2048 "-max_len=$(max_len_of "$1")" \
        "-artifact_prefix=$2/$1-" -print_final_stats=1
    [ -f "$dict" ] && echo "-dict=$dict"
    return 0
}

# The lines of a log that tell what was found, and in which input.
show_finding() { # log
    # The lines that tell what broke; the log's end when none of them is there.
    grep -E "quorvane fuzz property broken|ERROR: |SUMMARY: |Test unit written|^Running: " "$1" | tail -n 20 >&2 \
        || tail -n 20 "$1" >&2
}

# The seed folders of a target that exist: git keeps no empty folder, so a
# target without regression inputs has none in a fresh clone.
seed_dirs() { # target
    local d
    for d in "$fuzz_dir/corpus/$1" "$fuzz_dir/regressions/$1"; do
        [ -d "$d" ] && echo "$d"
    done
    return 0
}

# Runs every regression input and seed once; fails on the first finding.
replay() { # build target work findings
    local files=()
    while IFS= read -r -d '' f; do files+=("$f"); done < <(
        find "$fuzz_dir/regressions/$2" "$fuzz_dir/corpus/$2" -type f ! -name '*.md' -print0 2>/dev/null | sort -z)
    [ ${#files[@]} -eq 0 ] && return 0
    echo "replaying ${#files[@]} inputs of $2"
    local options
    mapfile -t options < <(options_of "$2" "$4")
    if ! TMPDIR="$3" "$1/bin/fuzz_$2" "${options[@]}" "${files[@]}" > "$3/$2-replay.log" 2>&1; then
        show_finding "$3/$2-replay.log"
        echo "fuzz_$2: a regression input or seed fails (the last one named above)" >&2
        return 1
    fi
}

# Fuzzes one target; on a finding shows the end of the log and fails.
run_fuzzer() { # build target work findings log options-and-corpora...
    local build=$1 target=$2 work=$3 findings=$4 log=$5
    shift 5
    local options
    mapfile -t options < <(options_of "$target" "$findings")
    if ! TMPDIR="$work" "$build/bin/fuzz_$target" "${options[@]}" "$@" > "$log" 2>&1; then
        show_finding "$log"
        echo "fuzz_$target: FINDING (input in $findings/, log $log)" >&2
        return 1
    fi
}

# One line from libFuzzer's final statistics: runs and executions per second.
summarize() { # target log
    local runs speed
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$2" | tail -n 1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$2" | tail -n 1)
    echo "fuzz_$1: ${runs:-?} runs, ${speed:-?} exec/s, no finding"
}
