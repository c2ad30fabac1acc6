#!/usr/bin/env bash
# Installs the Debian packages the project needs, checking each with dpkg-query first, and
# creates the unprivileged user that the Wine bench runs as when started by root.
set -euo pipefail

BENCH_USER=${CX_BENCH_USER:-cxbench}
packages=(
    cmake make g++ gcc python3 clang-format locales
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
# Wine takes code page 950 from LC_ALL=zh_TW.UTF-8 even without the locale, but it converts
# file names to the Unix side through the C library's locale: without a generated zh_TW.UTF-8,
# every Big5 file name (a folder ending in 功) fails with "file not found".
if ! locale -a 2>/dev/null | grep -qix 'zh_TW.utf8'; then
    if [ "$(id -u)" != 0 ]; then
        echo "The zh_TW.UTF-8 locale is missing. Run as root: localedef -i zh_TW -f UTF-8 zh_TW.UTF-8" >&2
        exit 1
    fi
    localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
    echo "Generated the zh_TW.UTF-8 locale"
fi
echo "deps: all present"
