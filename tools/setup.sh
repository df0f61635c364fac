#!/bin/sh
# Installs the Debian packages the build, the tests and the content tools need.
# Idempotent and quiet when nothing is missing.
set -eu

PACKAGES="
cmake make g++ pkg-config
libsdl2-dev
libpython3-dev python3
libpng-dev libjpeg-dev zlib1g-dev
libogg-dev libvorbis-dev libdumb1-dev vorbis-tools
googletest libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xdotool python3-pil
fonts-dejavu-core
desktop-file-utils
libgl1-mesa-dri libegl-mesa0 libglx-mesa0
libxkbcommon-dev libxkbcommon-x11-dev x11-xkb-utils
libgtk-3-dev librsvg2-common shared-mime-info
libopenal-dev
"
# "setup.sh fuzz" adds the compiler and runtime the fuzz targets need.
if [ "${1:-}" = fuzz ]; then
    PACKAGES="$PACKAGES clang libclang-rt-dev"
fi
# "setup.sh package" adds what building and checking the Debian packages needs.
if [ "${1:-}" = package ]; then
    PACKAGES="$PACKAGES build-essential dpkg-dev debhelper dh-python fakeroot lintian appstream man-db"
fi
# "setup.sh bench" adds pygame, the yardstick of bench/pygame_compare.py.
if [ "${1:-}" = bench ]; then
    PACKAGES="$PACKAGES python3-pygame"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "setup: installing:$missing"
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO=sudo
    else
        echo "setup: missing packages and not root; run as root:" >&2
        echo "  apt-get update && apt-get install -y$missing" >&2
        exit 1
    fi
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null; }; then
    echo "setup: apt-get failed; run as root:" >&2
    echo "  apt-get update && apt-get install -y$missing" >&2
    exit 1
fi
