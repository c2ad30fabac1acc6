#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time from its seed corpus. A finding fails the run.
set -euo pipefail
seconds=${1:-20}
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$top/build/fuzz/bin
shopt -s nullglob
targets=("$bin"/*_fuzzer)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets built yet"; exit 0; fi
for t in "${targets[@]}"; do
    name=$(basename "$t")
    seeds=$top/fuzz/corpus/${name%_fuzzer}
    work=$top/build/fuzz/work/$name
    mkdir -p "$work" "$top/build/fuzz/findings"
    echo "fuzzing $name for ${seeds:+seeds + }${seconds}s"
    "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$top/build/fuzz/findings/$name-" "$work" \
        $( [ -d "$seeds" ] && echo "$seeds" ) >"$top/build/fuzz/$name.log" 2>&1 || {
        tail -40 "$top/build/fuzz/$name.log"; echo "FINDING in $name"; exit 1; }
    # The last status line (the targets' own standard error output may follow it).
    grep -a '^#' "$top/build/fuzz/$name.log" | tail -n 1 || true
done
