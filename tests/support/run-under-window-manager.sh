#!/usr/bin/env bash
# Runs a command on $DISPLAY under a window manager (Debian's openbox), as in a desktop session:
# top-level windows get frames, which the window manager destroys when a window is hidden and
# makes anew when it is shown, and a click moves the focus. Windows of the plug-in's that sit in
# a host's window see those frames come and go. The command's exit status is this script's.
set -uo pipefail

ready="$(mktemp -u "${TMPDIR:-/tmp}/quillscan-window-manager.XXXXXX")"
openbox --sm-disable --startup "touch $ready" > /dev/null 2>&1 &
window_manager=$!

for _ in $(seq 200); do
  [ -e "$ready" ] && break
  kill -0 "$window_manager" 2> /dev/null || break
  sleep 0.05
done
if [ ! -e "$ready" ]; then
  echo "run-under-window-manager: openbox did not start on $DISPLAY" >&2
  kill "$window_manager" 2> /dev/null
  exit 1
fi
rm -f "$ready"

"$@"
status=$?
kill "$window_manager" 2> /dev/null
wait "$window_manager" 2> /dev/null
exit "$status"
