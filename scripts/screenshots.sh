#!/usr/bin/env bash
# make screenshots: runs the screenshot scenarios of the Win32 test programs under Wine inside a
# 1024x768 virtual desktop (which draws captions and frames) and collects their PNG files in
# build/screenshots/, recompressed with ImageMagick.
#
# A scenario is a GoogleTest filter of one test program; its tests write their pictures with
# robot::Screenshot(window, "name.png"), which lands in CX_SCREENSHOT_DIR. Add yours below.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${CX_TEST_BIN:-build/win32-tests/bin}
out=$(pwd)/${CX_SCREENSHOT_OUT:-build/screenshots}

# program (in $bin)           GoogleTest filter
scenarios=(
    "bench_smoke_test.exe      BenchScreenshots.*"
    "screenshots_test.exe      SetupScreenshots.*"
)

rm -rf "$out"
mkdir -p "$out"
failed=0
for scenario in "${scenarios[@]}"; do
    read -r program filter <<<"$scenario"
    if [ ! -f "$bin/$program" ]; then
        echo "screenshots: $bin/$program is not built, skipped" >&2
        failed=1
        continue
    fi
    echo "screenshots: $program $filter"
    CX_SCREENSHOT_DIR=$out CX_WINE_DESKTOP=1024x768 \
        tests/wine/wine-run "$bin/$program" --gtest_filter="$filter" || failed=1
done

shopt -s nullglob
pictures=("$out"/*.png)
for picture in "${pictures[@]}"; do
    convert "$picture" -strip "$picture" # the robot writes uncompressed PNG
done
echo "screenshots: ${#pictures[@]} picture(s) in $out"
for picture in "${pictures[@]}"; do
    printf '  %s  %s\n' "$(identify -format '%wx%h' "$picture")" "$(basename "$picture")"
done
exit $failed
