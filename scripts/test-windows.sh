#!/usr/bin/env bash
# The Windows build: the whole viewer, gifinfo, the SetDefault helper and the tests, cross-built
# with MinGW-w64 on our own static Qt for Windows (scripts/windows-deps.sh builds it once and
# keeps it), then the tests under Wine in a Wine prefix of this run's own, headless; the viewer
# end to end under Wine's X11 driver on Xvfb; and the installer, installed and removed under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$(date +%s)

# Qt and libwebp for Windows. The script fails when it cannot make them; a folder without its
# stamp is never used.
deps=$(bash scripts/windows-deps.sh)
if [ ! -f "$deps/zoetrel-windows-deps.stamp" ]; then
    echo "test-windows: no complete Qt for Windows in '$deps'" >&2
    exit 1
fi
echo "Qt for Windows: $deps ($(($(date +%s) - started)) s)"

# libavif and dav1d for Windows, in a folder of their own. Without them the build refuses AVIF
# files, and the AVIF tests are listed as left out below, with the reason.
if avif=$(bash scripts/windows-avif-deps.sh) && [ -f "$avif/zoetrel-windows-deps.stamp" ]; then
    echo "libavif for Windows: $avif ($(($(date +%s) - started)) s)"
else
    avif=
    echo "test-windows: NO libavif for Windows (scripts/windows-avif-deps.sh failed, see above):" \
        "this build refuses AVIF files" >&2
fi

# A build folder configured another way (without Qt, on another Qt folder, on another libavif
# folder or none) starts afresh.
toolchain=$deps/lib/cmake/Qt6/qt.toolchain.cmake
fresh=()
if ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" build/windows-cross/CMakeCache.txt \
    2>/dev/null ||
    ! grep -qxF "ZOETREL_WINDOWS_AVIF:PATH=$avif" build/windows-cross/CMakeCache.txt; then
    fresh=(--fresh)
fi
cmake --preset windows-cross "${fresh[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DZOETREL_WINDOWS_AVIF:PATH="$avif" >/dev/null
cmake --build --preset windows-cross -j "$jobs"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/zoetrel-wine.XXXXXX")
export WINEPREFIX
# No Mono or Gecko installers, no menu entries or file associations on this machine, no debug
# noise, no display: the tests need none of them.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" DISPLAY=
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

start=$(date +%s%N)
# One server for the whole run, instead of one started and stopped per program.
wineserver -p
wine wineboot -i >/dev/null 2>&1
echo "Wine prefix ready in $((($(date +%s%N) - start) / 1000000)) ms"

echo "Left out of the Windows run (tests/CMakeLists.txt says why):"
sed 's/^/  /' build/windows-cross/tests-left-out.txt
# The list must be true: none of the names it gives is a test of this build.
listed=$(ctest --preset windows-cross -N | sed -n 's/^ *Test *#[0-9]*: //p')
for name in $(sed 's/:.*//; s/,/ /g' build/windows-cross/tests-left-out.txt); do
    if grep -qxF "$name" <<<"$listed"; then
        echo "test-windows: '$name' is listed as left out but is a test of the Windows build" >&2
        exit 1
    fi
done
ctest --preset windows-cross -j "$jobs"

echo "== the viewer under Wine on Xvfb"
bash tests/windows/viewer_e2e.sh build/windows-cross

echo "== the installer"
bash scripts/package-windows.sh
bash tests/windows/installer_check.sh build/package/zoetrel-*-win64-setup.exe

echo "Windows part: $(($(date +%s) - started)) s"
