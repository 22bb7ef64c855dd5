#!/usr/bin/env bash
# Starts the tool built in <build-dir>. Without a usable display the tool
# starts its own, with its live view: this says where, and a screenshot shows
# what it drew.
set -u
build=$(cd "${1:?usage: scripts/run-tool.sh <build-dir>}" && pwd) || exit 1
tool="$build/bin/quorvin-assistant"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-lib.sh"

if [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1; then
  exec "$tool"
fi

echo "No usable display (DISPLAY='${DISPLAY:-}'): the tool starts its own; Ctrl-C ends it."
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
"$tool" &
tool_pid=$!

finish() {
  end_process "$tool_pid"
  exit 130
}
trap finish INT TERM

# The site beside the executable, as a run without --site keeps it.
address="$build/bin/live/address"
for _ in $(seq 600); do
  grep -q '^display=:' "$address" 2>/dev/null && break
  kill -0 "$tool_pid" 2>/dev/null || break
  sleep 0.1
done
if display=$(sed -n 's/^display=//p' "$address" 2>/dev/null) && [ -n "$display" ]; then
  # Not a terminal here: --live leaves the secret out and says where it is.
  "$tool" --live || true
  echo "In a terminal, '$tool --live' prints the address with the secret."
  export DISPLAY=$display XAUTHORITY="$build/bin/live/xauthority"
  if wait_for_tool_window "$build" "$tool_pid" 60 >/dev/null; then
    # Chromium and the first page need a moment after the window maps.
    sleep 3
    screenshot="$build/run-screenshot.png"
    if timeout 30 import -window root "$screenshot"; then
      echo "Screenshot: $screenshot"
    else
      echo "run-tool: the screenshot failed" >&2
    fi
  else
    echo "run-tool: the tool's window did not appear within 60 s" >&2
  fi
else
  echo "run-tool: the tool did not say where its display is" >&2
fi

wait "$tool_pid"
