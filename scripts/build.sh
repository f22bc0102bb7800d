#!/usr/bin/env bash
# Configures and builds every target into build/ (Release unless BUILD_TYPE says otherwise).
# Extra arguments go to the CMake configure step, e.g. -DQUILLSCAN_SANITIZE=address; JOBS limits
# the parallel compile jobs (all cores by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "$@" > /dev/null
cmake --build "$build_dir" --parallel "${JOBS:-$(nproc)}"
