#!/usr/bin/env bash
# A longer fuzzing campaign, one target after another:
#
#   fuzz/run-long.sh BUILD_DIR MINUTES [TARGET...]
#
# Fuzzes each target (default: all three) for MINUTES. The corpus grows in
# BUILD_DIR/fuzz-corpus/<target> and is kept between campaigns; a finding's
# input lands in BUILD_DIR/fuzz-findings/ and the campaign goes on with the
# next target, then exits non-zero. Logs: BUILD_DIR/fuzz-logs/<target>.log.
set -euo pipefail

build=${1:?usage: fuzz/run-long.sh BUILD_DIR MINUTES [TARGET...]}
minutes=${2:?usage: fuzz/run-long.sh BUILD_DIR MINUTES [TARGET...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fuzz-common.sh"
[ $# -gt 0 ] && fuzz_targets=("$@")

findings="$build/fuzz-findings"
logs="$build/fuzz-logs"
mkdir -p "$findings" "$logs"
work=$(make_scratch)
trap 'rm -rf "$work"' EXIT
use_scratch_config "$work"

status=0
for target in "${fuzz_targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    mkdir -p "$corpus"
    echo "fuzzing $target for ${minutes} min"
    if ! run_fuzzer "$build" "$target" "$work" "$findings" "$logs/$target.log" \
        -max_total_time=$((minutes * 60)) "$corpus" $(seed_dirs "$target"); then
        status=1
        continue
    fi
    summarize "$target" "$logs/$target.log"
done
exit $status
