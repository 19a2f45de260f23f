#!/usr/bin/env bash
# Makes the Windows installer build/package/zoetrel-<version>-win64-setup.exe with Debian's NSIS
# from the Windows build (scripts/test-windows.sh builds it; this builds what is missing): the
# viewer, SetDefault.exe and gifinfo.exe, stripped of their debugging information.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v makensis >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=1800 update -qq
    apt-get -o DPkg::Lock::Timeout=1800 install -y -qq --no-install-recommends nsis >&2
fi
deps=$(bash scripts/windows-deps.sh)
if [ ! -f "$deps/zoetrel-windows-deps.stamp" ]; then
    echo "package-windows: no complete Qt for Windows in '$deps'" >&2
    exit 1
fi
toolchain=$deps/lib/cmake/Qt6/qt.toolchain.cmake
if ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" build/windows-cross/CMakeCache.txt \
    2>/dev/null; then
    # AVIF where its libraries for Windows can be built (scripts/test-windows.sh says so when not).
    avif=$(bash scripts/windows-avif-deps.sh) || avif=
    cmake --preset windows-cross --fresh -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DZOETREL_WINDOWS_AVIF:PATH="$avif" >/dev/null
fi
cmake --build --preset windows-cross -j "$(nproc)" --target zoetrel SetDefault gifinfo

build=build/windows-cross
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $build/CMakeCache.txt)
stage=$build/package-stage
rm -rf "$stage"
mkdir -p "$stage" build/package
for program in app/Zoetrel.exe app/SetDefault.exe tools/gifinfo/gifinfo.exe; do
    x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$build/$program"
done
cp app/zoetrel.ico "$stage/"
out=build/package/zoetrel-$version-win64-setup.exe
rm -f build/package/zoetrel-*-win64-setup.exe
makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/$stage" -DOUTFILE="$PWD/$out" \
    packaging/windows/zoetrel.nsi
ls -l "$out"
