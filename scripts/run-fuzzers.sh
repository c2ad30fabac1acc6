#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time from its seed corpus. A finding fails the run.
# CX_FUZZ_BUILD names another fuzz build folder (default build/fuzz).
set -euo pipefail
seconds=${1:-20}
top=$(cd "$(dirname "$0")/.." && pwd)
build=${CX_FUZZ_BUILD:-$top/build/fuzz}
bin=$build/bin
shopt -s nullglob
targets=("$bin"/*_fuzzer)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets built yet"; exit 0; fi
for t in "${targets[@]}"; do
    name=$(basename "$t")
    seeds=$top/fuzz/corpus/${name%_fuzzer}
    work=$build/work/$name
    mkdir -p "$work" "$build/findings"
    echo "fuzzing $name for ${seeds:+seeds + }${seconds}s"
    "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/findings/$name-" "$work" \
        $( [ -d "$seeds" ] && echo "$seeds" ) >"$build/$name.log" 2>&1 || {
        tail -40 "$build/$name.log"; echo "FINDING in $name"; exit 1; }
    # The last status line (the targets' own standard error output may follow it).
    grep -a -o '#[0-9][0-9]*[[:space:]].*' "$build/$name.log" | tail -n 1 || true
done
