#!/usr/bin/env bash
# Builds the release preset and from it the Debian package build/package/zoetrel_<version>_amd64.deb.
# Arguments are passed on to CMake's configure step (the test command adds warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --package
# Debian's hardening flags, and /usr as the prefix: the polkit action names the helper's path there.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build --preset release
rm -f build/package/zoetrel_*.deb
cpack --config build/release/CPackConfig.cmake -B build/package
ls build/package/zoetrel_*.deb
