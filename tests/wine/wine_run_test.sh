#!/usr/bin/env bash
# The bench's wrapper: the program's exit code comes back, a run that outlives CX_WINE_TIMEOUT
# ends with 124 within bounds, a crash ends the run at once, nothing of a run is left behind, the leftovers of a killed run
# are swept, and (as root) a program in a folder the Wine user cannot read still runs, staged.
# Builds its two tiny programs with the shipped toolchain; skips (77) without it or without Wine.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/wine-run
cc=i686-w64-mingw32-gcc-posix
command -v "$cc" >/dev/null && command -v wine >/dev/null || { echo "SKIP: needs $cc and wine"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat >"$work/exit_code.c" <<'C'
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    const char* stage = getenv("CX_STAGE_ROOT");
    printf("acp %u stage %s\n", GetACP(), stage ? stage : "-");
    if (argc > 1 && argv[1][0] == 'c') return *(volatile int*)0; /* "crash" */
    if (argc > 2) Sleep(atoi(argv[2]));
    return argc > 1 ? atoi(argv[1]) : 0;
}
C
"$cc" -o "$work/exit_code.exe" "$work/exit_code.c" || { echo "SKIP: cannot build"; exit 77; }
chmod 755 "$work/exit_code.exe"

if [ "$(id -u)" = 0 ]; then user=${CX_BENCH_USER:-cxbench}; else user=$(id -un); fi
base=/var/tmp/cx-wine-$user

# Runs wine-run in the background and reports whether any run folder it made is left.
run_and_check_leftovers() {
    "$wine_run" "$@" >"$work/out" 2>"$work/err" &
    local pid=$!
    wait $pid
    local rc=$?
    local dir
    for dir in "$base"/run.*; do
        [ "$(cat "$dir/owner.pid" 2>/dev/null)" = "$pid" ] && fail "run folder $dir left behind"
    done
    return $rc
}

# Exit codes pass through, and the program sees code page 950.
for code in 0 7 200; do
    run_and_check_leftovers "$work/exit_code.exe" "$code"
    rc=$?
    [ $rc = "$code" ] || fail "exit code $code came back as $rc"
done
grep -q '^acp 950 ' "$work/out" || fail "code page: $(cat "$work/out")"

# A run that outlives its time-out: 124, after the time-out and well before the program's end.
begin=$(date +%s)
CX_WINE_TIMEOUT=3 run_and_check_leftovers "$work/exit_code.exe" 5 60000
rc=$?
took=$(($(date +%s) - begin))
[ $rc = 124 ] || fail "time-out gave exit code $rc"
[ $took -ge 3 ] && [ $took -lt 40 ] || fail "time-out took $took s"

# A program that crashes ends the run (no crash dialog waits for the time-out).
begin=$(date +%s)
CX_WINE_TIMEOUT=60 run_and_check_leftovers "$work/exit_code.exe" crash
rc=$?
took=$(($(date +%s) - begin))
[ $rc != 0 ] && [ $rc != 124 ] || fail "crash gave exit code $rc"
[ $took -lt 50 ] || fail "crash took $took s"

# The folder of a run whose wine-run is gone is swept by the next run.
stale=$base/run.cxtest$$
as_user() { if [ "$(id -u)" = 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi; }
as_user mkdir -p "$stale/prefix"
echo 4194999 | as_user tee "$stale/owner.pid" >/dev/null # above any pid_max: never alive
run_and_check_leftovers "$work/exit_code.exe" 0
[ -e "$stale" ] && fail "stale run folder not swept" && rm -rf "$stale"

# As root: a program the Wine user cannot reach is staged and still runs.
if [ "$(id -u)" = 0 ]; then
    hidden=$work/hidden
    mkdir -m 700 "$hidden"
    cp "$work/exit_code.exe" "$hidden/"
    run_and_check_leftovers "$hidden/exit_code.exe" 9
    rc=$?
    [ $rc = 9 ] || fail "staged program gave $rc: $(cat "$work/err")"
    grep -q "stage $base/run" "$work/out" || fail "no staging: $(cat "$work/out")"
fi

echo "$failures failure(s)"
[ $failures = 0 ]
