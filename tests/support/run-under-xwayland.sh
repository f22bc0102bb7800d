#!/usr/bin/env bash
# Runs a command on the X server of a Wayland desktop, as most Linux desktops now ship: Xwayland,
# started by a Wayland compositor (Debian's weston, headless, drawing in software) that also
# manages the X windows. Its timing and its handling of windows differ from Xorg's and Xvfb's:
# the root window holds no picture, top-level windows are placed where the compositor likes, and
# notices arrive in other orders. DISPLAY and WAYLAND_DISPLAY are set for the command, whose exit
# status is this script's.
set -uo pipefail

runtime="$(mktemp -d "${TMPDIR:-/tmp}/quillscan-wayland.XXXXXX")"
chmod 700 "$runtime"
log="$runtime/weston.log"
cleanup() {
  [ -n "${compositor:-}" ] && kill "$compositor" 2> /dev/null && wait "$compositor" 2> /dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-quillscan
weston --backend=headless-backend.so --use-pixman --width=1600 --height=1200 --idle-time=0 --xwayland \
  --socket="$WAYLAND_DISPLAY" --no-config > "$log" 2>&1 &
compositor=$!

# Weston says which display its X server listens on; that server starts at its first client.
display=""
for _ in $(seq 200); do
  display="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)"
  [ -n "$display" ] && break
  kill -0 "$compositor" 2> /dev/null || break
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "run-under-xwayland: weston started no X server" >&2
  cat "$log" >&2
  exit 1
fi
export DISPLAY="$display"

"$@"
