#!/usr/bin/env bash
# Builds Zoetrel with warnings as errors and runs the whole test suite: formatting, the tests,
# the tests again under the address and undefined-behaviour sanitizers, the suites that run
# threads beneath the toolkit under ThreadSanitizer, the release build that scripts/run.sh makes,
# the Windows build on our own Qt for Windows (its tests under Wine, the viewer end to end under
# Wine on Xvfb, and the installer), a short fuzz run, and the Debian package with its checks.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage's time, printed at the end: the budget is watched from these figures.
stages=()
stage_started=$(date +%s)
stage() {
    local now
    now=$(date +%s)
    stages+=("$((now - stage_started)) s  $stage_name")
    stage_started=$now
    stage_name=$1
    echo "== $1"
}
stage_name="dependencies"
bash scripts/deps.sh --test
export QT_QPA_PLATFORM=offscreen

stage "clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

jobs=$(nproc)
stage "dev build and tests"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

stage "asan build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Only the engine's frame reader, the player and the SIGBUS guard, with their suites: Qt is not
# built with ThreadSanitizer.
stage "tsan build and tests"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

# After the dev build: the end-to-end check drops a file from its X11 drag source.
stage "windows cross build and tests under Wine"
bash scripts/test-windows.sh

stage "fuzz (short run)"
bash fuzz/run.sh 60

# The package that scripts/package.sh makes, checked without installing it. Its build is the
# release preset that scripts/run.sh builds (the only build with the tests left out), here with
# warnings as errors.
stage "release build and Debian package"
bash scripts/package.sh -DZOETREL_WERROR=ON
bash scripts/package-check.sh
stage "done"
printf '%s\n' "Stages:" "${stages[@]/#/  }"
