#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything, installs the VST3 bundle into ~/.vst3 and
# launches the Standalone app.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quillscan.vst3"
cp -r "$build_dir/Quillscan.vst3" "$HOME/.vst3/"
echo "run: installed $HOME/.vst3/Quillscan.vst3"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display, so the Standalone app is not started ($build_dir/Quillscan)"
  exit 0
fi
exec "$build_dir/Quillscan" "$@"
