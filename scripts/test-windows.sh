#!/usr/bin/env bash
# The Windows build: the engine, platform's sys, proc and playback, gifinfo's engine part, the
# SetDefault helper and their tests, cross-built with MinGW-w64 and run under Wine in a Wine
# prefix of this run's own, headless. The viewer needs Qt for Windows and is not part of it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake --preset windows-cross >/dev/null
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

ctest --preset windows-cross -j "$jobs"
