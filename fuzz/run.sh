#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan and UBSan) in build/fuzz and fuzzes each for
# SECONDS (default 60): the GIF engine from fuzz/corpus, the animated WebP frame source from
# fuzz/corpus-webp, the animated PNG frame source from fuzz/corpus-apng, the AVIF frame source
# from fuzz/corpus-avif. Exits non-zero when one finds a crash; the input is left in
# build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZOETREL_BUILD_FUZZ=ON -DZOETREL_BUILD_TESTS=OFF -DZOETREL_BUILD_BENCH=OFF \
    -DZOETREL_WERROR=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target gif_fuzz gif_fuzz_replay webp_fuzz webp_fuzz_replay \
    apng_fuzz apng_fuzz_replay avif_fuzz avif_fuzz_replay -j 2
mkdir -p "$build/corpus" "$build/corpus-webp" "$build/corpus-apng" "$build/corpus-avif" \
    "$build/artifacts"
# Findings that became fixtures must still pass.
"$build/fuzz/gif_fuzz" tests/gif/crashers/*.gif >/dev/null 2>&1 ||
    { echo "a recorded crasher fails again"; exit 1; }
common=(-max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
    -artifact_prefix="$build/artifacts/" -print_final_stats=1)
"$build/fuzz/gif_fuzz" "$build/corpus" fuzz/corpus -dict=fuzz/gif.dict "${common[@]}"
"$build/fuzz/webp_fuzz" "$build/corpus-webp" fuzz/corpus-webp -dict=fuzz/webp.dict "${common[@]}"
"$build/fuzz/apng_fuzz" "$build/corpus-apng" fuzz/corpus-apng -dict=fuzz/apng.dict "${common[@]}"
exec "$build/fuzz/avif_fuzz" "$build/corpus-avif" fuzz/corpus-avif "${common[@]}"
