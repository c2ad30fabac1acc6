#!/usr/bin/env bash
# Installs the Debian packages the project needs, checking each with dpkg-query first, and
# creates the unprivileged user that the Wine bench runs as when started by root.
set -euo pipefail

BENCH_USER=${CX_BENCH_USER:-cxbench}
packages=(
    cmake make g++ gcc python3 clang-format
    g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine32:i386 xvfb x11-utils fonts-wqy-microhei imagemagick
    googletest libgtest-dev zlib1g-dev libdeflate-dev libarchive-tools
    clang libclang-rt-14-dev
)

installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

if [ ${#missing[@]} -gt 0 ] || [ $need_i386 = 1 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Run as root:" >&2
        [ $need_i386 = 1 ] && echo "  dpkg --add-architecture i386" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    [ $need_i386 = 1 ] && dpkg --add-architecture i386
    echo "Installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

# Wine as root overwrites read-only files; the bench runs Wine as this user instead.
if [ "$(id -u)" = 0 ] && ! id "$BENCH_USER" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$BENCH_USER"
    echo "Created bench user $BENCH_USER"
fi
echo "deps: all present"
