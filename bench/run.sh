#!/usr/bin/env bash
# Runs the benchmarks built in <build-dir> on a private Xvfb and prints one line
# per figure: name=value unit.
set -u
build=$(cd "${1:?usage: bench/run.sh <build-dir>}" && pwd) || exit 1
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/xvfb-lib.sh"

kStarts=21
# BENCH_ONLY="startup walks" runs only those parts (of pumping, walks, shots,
# startup, cycle, sites), while tuning one of them.
wanted() { [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" $1 "* ]]; }
work=$(mktemp -d)
tool_pid=""
cleanup() {
  [ -n "$tool_pid" ] && end_process "$tool_pid"
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Keeps Qt's warning about a missing runtime folder out of the figures.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

if ! start_private_xvfb; then
  echo "bench: Xvfb did not start" >&2
  exit 1
fi

if wanted pumping; then "$build/bin/pumping_delay_bench" || exit 1; fi
if wanted walks; then "$build/bin/page_automation_bench" 2>/dev/null || exit 1; fi
if wanted shots; then "$build/bin/step_picture_bench" 2>/dev/null || exit 1; fi

# A complete config.ini, so each start shows the back-end page and starts
# Chromium as in daily use. Nothing listens on the port: the window maps before
# the page would load, so what it serves does not matter.
mkdir "$work/tool"
cp "$build/bin/quorvin-assistant" "$work/tool/"
printf '%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s' http://127.0.0.1:9/login.php \
  http://127.0.0.1:9/collect.php http://127.0.0.1:9/channel.php http://127.0.0.1:9/home.php \
  1 10 >"$work/tool/config.ini"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"

# The yardstick: a bare Qt WebEngine window, in the same environment and with
# what the tool gives Chromium and Qt from outside (software drawing, no
# OpenGL loaded), so that only the work each program does before its window
# shows differs.
bare_title="bare webengine window"
# Each runs in the background as the process timed (exec: its pid is $!).
# Chromium's sandbox cannot run as root; the tool then turns it off itself.
bare_start() {
  [ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  QT_QUICK_BACKEND=software QT_XCB_GL_INTEGRATION=none QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    exec "$build/bin/bare_webengine_window" "$bare_title" http://127.0.0.1:9/login.php
}
tool_start() { exec "$work/tool/quorvin-assistant"; }

# Sets elapsed_us: from the start of the process (`starter`) until its window
# titled `title` is mapped (empty: the tool's own title).
time_one_start() {
  local starter=$1 title=$2 started window
  started=${EPOCHREALTIME/./}
  "$starter" >>"$work/tool.log" 2>&1 &
  tool_pid=$!
  if [ -z "$title" ]; then
    window=$(wait_for_tool_window "$build" "$tool_pid" 60)
  else
    window=$(wait_for_window "$tool_pid" "$title" 60)
  fi || {
    echo "bench: the window of $starter did not appear; the last output:" >&2
    tail -n 20 "$work/tool.log" >&2
    return 1
  }
  elapsed_us=$((${EPOCHREALTIME/./} - started))
  if [ -z "$title" ]; then
    timeout 15 xdotool windowfocus --sync "$window" key Escape >/dev/null 2>&1
    await_exit "$tool_pid" 15
  fi
  end_process "$tool_pid"
  tool_pid=""
}

median_ms() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p" | awk '{ print int($1 / 1000) }'; }

# Taken in turns, so that whatever else the machine does weighs on both alike.
if wanted startup; then
  tool_times=() bare_times=()
  for ((run = 0; run < kStarts; run++)); do
    time_one_start tool_start "" || exit 1
    tool_times+=("$elapsed_us")
    time_one_start bare_start "$bare_title" || exit 1
    bare_times+=("$elapsed_us")
  done
  echo "startup_to_window_ms=$(median_ms "${tool_times[@]}") ms"
  echo "bare_webengine_window_ms=$(median_ms "${bare_times[@]}") ms"
fi

# The tool at work over real cycles: some minutes.
if wanted cycle; then bash "$(dirname "${BASH_SOURCE[0]}")/cycle_bench.sh" "$build" || exit 1; fi
# One site, then a second beside it: some five minutes.
if wanted sites; then bash "$(dirname "${BASH_SOURCE[0]}")/site_bench.sh" "$build" || exit 1; fi
