#!/usr/bin/env bash
# Builds Zoetrel (release) and starts it, passing on any file arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/app/zoetrel "$@"
