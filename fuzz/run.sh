#!/usr/bin/env bash
# Builds the engine's libFuzzer target with clang (ASan and UBSan) in build/fuzz and fuzzes it for
# SECONDS (default 60) from the seed corpus in fuzz/corpus. Exits non-zero when it finds a crash;
# the input is left in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZOETREL_BUILD_FUZZ=ON -DZOETREL_BUILD_TESTS=OFF -DZOETREL_BUILD_BENCH=OFF \
    -DZOETREL_WERROR=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target gif_fuzz gif_fuzz_replay -j 2
mkdir -p "$build/corpus" "$build/artifacts"
# Findings that became fixtures must still pass.
"$build/fuzz/gif_fuzz" tests/gif/crashers/*.gif >/dev/null 2>&1 ||
    { echo "a recorded crasher fails again"; exit 1; }
exec "$build/fuzz/gif_fuzz" "$build/corpus" fuzz/corpus -dict=fuzz/gif.dict \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1
