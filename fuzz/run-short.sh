#!/usr/bin/env bash
# The short fuzzing pass of the test run:
#
#   fuzz/run-short.sh BUILD_DIR [SECONDS]
#
# For each target in BUILD_DIR/bin: replays every regression input
# (fuzz/regressions/<target>) and seed (fuzz/corpus/<target>) once, then
# fuzzes for SECONDS (default 30) from them. Exits non-zero on the first
# finding, whose input is kept in BUILD_DIR/fuzz-findings/. Broken properties
# listed in fuzz/known-open are let pass (see that file).
set -euo pipefail

build=${1:?usage: fuzz/run-short.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fuzz-common.sh"

findings="$build/fuzz-findings"
mkdir -p "$findings"
work=$(make_scratch)
trap 'rm -rf "$work"' EXIT
use_scratch_config "$work"

for target in "${fuzz_targets[@]}"; do
    replay "$build" "$target" "$work" "$findings"
    mkdir -p "$work/$target-corpus"
    echo "fuzzing $target for ${seconds}s"
    run_fuzzer "$build" "$target" "$work" "$findings" "$work/$target.log" \
        -max_total_time="$seconds" "$work/$target-corpus" \
        $(seed_dirs "$target")
    summarize "$target" "$work/$target.log"
done
echo "fuzzing: no findings"
