#!/usr/bin/env bash
# Installs what Zoetrel needs to build, run, package (--package) and test (--test) on Debian 12, only
# when something is missing.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins
    # libwebp-dev brings libwebpmux (the animation encoder) with the decoder; giflib's encoder
    # writes exported GIFs; libpng decodes each frame of an animated PNG (zlib comes with it);
    # libavif (with dav1d, and aom to write test files) decodes AVIF.
    libwebp-dev libgif-dev libpng-dev libavif-dev
    fonts-dejavu-core
    pkexec
)
# dpkg-shlibdeps computes the package's library dependencies.
if [ "${1:-}" = "--package" ] || [ "${1:-}" = "--test" ]; then
    packages+=(dpkg-dev)
fi
if [ "${1:-}" = "--test" ]; then
    # Every test dependency: the build requires each of them when the tests are on.
    packages+=(
        googletest libgtest-dev libgmock-dev
        clang clang-format libclang-rt-14-dev libgdk-pixbuf-2.0-dev
        xvfb xauth x11-utils xdotool imagemagick xdg-utils desktop-file-utils valgrind
        g++-mingw-w64-x86-64-posix wine wine64 libxcb1-dev nsis
        lintian appstream
    )
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
