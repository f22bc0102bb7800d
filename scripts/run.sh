#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything and runs the engine benchmarks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"
"$build_dir/bench/quillscan_bench" "$@"
