#!/usr/bin/env bash
# make demo: lays out the demo distribution in build/dist with mkdist and runs its setup under
# Wine. Without a DISPLAY the robot accepts the proposed folder and answers the boxes; with
# one, you drive the setup yourself. Either way it says how far the setup went.
#
# Needs build/native (mkdist) and build/win32 (setup.exe and the demo programs); `make demo`
# builds both first. The robot's driver is built here in build/win32-tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The build folders can be overridden (CX_DEMO_NATIVE, CX_DEMO_WIN32, CX_DEMO_TESTS).
native=${CX_DEMO_NATIVE:-build/native}
win32=${CX_DEMO_WIN32:-build/win32}
tests=${CX_DEMO_TESTS:-build/win32-tests}
setup_exe=$win32/bin/setup.exe
mkdist=$native/bin/mkdist
programs=$win32/bin/demo
for f in "$setup_exe" "$mkdist" "$programs/CORVEX32.EXE"; do
    [ -e "$f" ] || { echo "demo: $f is missing; run 'make demo' (or make native win32)" >&2; exit 1; }
done

# The product folder: the demo's programs (built) and its other files (demo/product).
product=build/demo-product
rm -rf "$product" build/dist
mkdir -p "$product"
cp -p "$programs"/* "$product"/
cp -p demo/product/* "$product"/
"$mkdist" --setup "$setup_exe" --product "$product" --texts demo/texts --out build/dist
echo "demo: distribution laid out in build/dist:"
ls -l build/dist | sed 's/^/demo:   /'

cmake --preset win32-tests -B "$tests" >/dev/null
cmake --build "$tests" --target demo_run -j "${JOBS:-$(nproc)}" >/dev/null

mode=()
shots=$root/build/screenshots/demo
rm -rf "$shots"
mkdir -p "$shots"
if [ -n "${DISPLAY:-}" ]; then
    echo "demo: DISPLAY is $DISPLAY: the setup is yours to drive"
    mode=(--interactive)
else
    echo "demo: no DISPLAY: the robot accepts the proposed folder"
    # A virtual desktop draws the windows' captions, for the screenshots.
    export CX_WINE_DESKTOP=1024x768
fi
CX_SCREENSHOT_DIR=$shots CX_WINE_TIMEOUT=${CX_WINE_TIMEOUT:-3600} \
    tests/wine/wine-run "$tests/bin/demo_run.exe" "$root/build/dist" "${mode[@]}"
shopt -s nullglob
pictures=("$shots"/*.png)
if [ ${#pictures[@]} -gt 0 ]; then
    echo "demo: screenshots of this run in $shots:"
    for p in "${pictures[@]}"; do echo "demo:   $(basename "$p")"; done
fi
echo "demo: screenshots of every window (folder dialog, progress dialog, a message box):" \
    "make screenshots -> build/screenshots/ (the README's copies are in docs/images/)"
