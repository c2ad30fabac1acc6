#!/usr/bin/env bash
# Benchmarks (make bench, after the bench preset is built). Prints figures only; the seed and
# the inputs are printed so that every figure can be reproduced:
#   - the deflate decoder against zlib's inflate and libdeflate (inflate_bench),
#   - the engine's decryption against a bare decryption loop (decrypt_bench),
#   - a whole-archive extraction with cxunzip against bsdtar on the same archive, plain and
#     encrypted (best of 3 runs each, the extracted trees compared).
# Environment: BENCH_SEED (default 20261218), BENCH_MB (archive size, default 64),
# BENCH_BIN (default build/bench/bin), BENCH_TMP (default /dev/shm or /tmp).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${BENCH_BIN:-$top/build/bench/bin}
seed=${BENCH_SEED:-20261218}
mb=${BENCH_MB:-64}
base=${BENCH_TMP:-$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo /tmp )}
work=$(mktemp -d "$base/cxbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for tool in inflate_bench decrypt_bench bench_archive; do
    [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build the bench preset" >&2; exit 1; }
done

echo "== deflate decoder =="
"$bin/inflate_bench" "$seed" 16
echo
echo "== decryption =="
"$bin/decrypt_bench" "$seed" 32
echo

now() { date +%s.%N; }
# best_of CMD...: runs CMD three times (after emptying $work/out) and prints the best seconds.
best_of() {
    local best="" t0 t1 s
    for _ in 1 2 3; do
        rm -rf "$work/out" && mkdir -p "$work/out"
        t0=$(now)
        "$@" >/dev/null
        t1=$(now)
        s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
        if [ -z "$best" ] || awk -v s="$s" -v b="$best" 'BEGIN { exit !(s < b) }'; then best=$s; fi
    done
    echo "$best"
}

extraction() { # extraction LABEL ARCHIVE [PASSWORD]
    local label=$1 archive=$2 password=${3:-}
    local bytes ours peer
    if [ ! -x "$bin/cxunzip" ]; then
        echo "$label: cxunzip not built ($bin/cxunzip); skipped"
        return
    fi
    if [ -n "$password" ]; then
        ours=$(best_of "$bin/cxunzip" -P "$password" -d "$work/out" "$archive")
        cp -r "$work/out" "$work/ours"
        peer=$(best_of bsdtar --passphrase "$password" -xf "$archive" -C "$work/out")
    else
        ours=$(best_of "$bin/cxunzip" -d "$work/out" "$archive")
        cp -r "$work/out" "$work/ours"
        peer=$(best_of bsdtar -xf "$archive" -C "$work/out")
    fi
    local same="same files"
    diff -r "$work/ours" "$work/out" >/dev/null || same="FILES DIFFER"
    rm -rf "$work/ours"
    bytes=$(du -sb "$work/out" | cut -f1)
    awk -v l="$label" -v n="$bytes" -v o="$ours" -v p="$peer" -v s="$same" 'BEGIN {
        printf "%-10s %8.1f MB out   cxunzip %6.3f s %8.1f MB/s   bsdtar %6.3f s %8.1f MB/s   ratio %.2f   %s\n",
            l, n / 1e6, o, n / 1e6 / o, p, n / 1e6 / p, p / o, s }'
}

echo "== whole-archive extraction (into $base) =="
"$bin/bench_archive" "$work/plain.zip" "$seed" "$mb"
"$bin/bench_archive" "$work/secret.zip" "$seed" "$mb" "bench password"
extraction plain "$work/plain.zip"
extraction encrypted "$work/secret.zip" "bench password"
