# Shell helpers for running the tool against the sample back end; sourced, not
# run, after scripts/xvfb-lib.sh. Every wait has a bound.

# Starts the sample back end built in `build` with its output in `folder`;
# sets back_end_pid and base (its address). Returns 1 when it did not start.
start_sample_back_end() {
  local build=$1 folder=$2 port="" tries
  "$build/bin/sample-back-end" --port 0 >"$folder/back-end.out" &
  back_end_pid=$!
  for ((tries = 0; tries < 100 && ${#port} == 0; tries++)); do
    port=$(sed -n 's/^port=\([0-9]*\)$/\1/p' "$folder/back-end.out" 2>/dev/null)
    [ -z "$port" ] && sleep 0.1
  done
  [ -n "$port" ] || return 1
  base="http://127.0.0.1:$port"
}

# Puts the tool into `folder` with a config.ini for the back end at $base:
# six lines joined by CR LF, none after the last.
place_tool() {
  local build=$1 folder=$2 round_minutes=$3 interval_minutes=$4
  cp "$build/bin/quorvin-assistant" "$folder/" || return 1
  printf '%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s' "$base/login" "$base/collect" \
    "$base/generate/channels" "$base/generate/home" "$round_minutes" "$interval_minutes" \
    >"$folder/config.ini"
}

# Starts the tool placed in `folder`, its browser profile kept there too; sets
# tool_pid and tool_folder. The tool prints where its controls sit into
# tool.log (--print-controls), for control_at. Its schedule runs at real time
# unless TOOL_TIME_SCALE names a factor (QUORVIN_TIME_SCALE, for the soak).
# With LIVE_VIEW=1 it runs with no display, so it starts its own with the live
# view, and DISPLAY and XAUTHORITY then lead to that one (use_display_of).
start_tool() {
  local folder=$1
  local no_display=()
  [ "${LIVE_VIEW:-0}" = 1 ] && no_display=(-u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY)
  (cd "$folder" && exec env "${no_display[@]}" XDG_DATA_HOME="$folder/data" \
    XDG_CACHE_HOME="$folder/cache" QUORVIN_TIME_SCALE="${TOOL_TIME_SCALE:-1}" \
    ./quorvin-assistant --print-controls >"$folder/tool.log" 2>&1) &
  tool_pid=$!
  tool_folder=$folder
  [ "${LIVE_VIEW:-0}" = 1 ] || return 0
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    grep -q '^web=http' "$folder/live/address" 2>/dev/null && break
    sleep 0.1
  done
  use_display_of "$folder"
}

# With LIVE_VIEW=1: DISPLAY and XAUTHORITY of the tool placed in `folder`.
use_display_of() {
  [ "${LIVE_VIEW:-0}" = 1 ] || return 0
  DISPLAY=$(sed -n 's/^display=//p' "$1/live/address" 2>/dev/null)
  export DISPLAY XAUTHORITY="$1/live/xauthority"
}

# Prints "x y": the point `dx` `dy` inside the control named `name`, in window
# coordinates, as the tool reported it; a negative offset counts from the
# middle. Waits up to 10 s for the report; 1 without it.
control_at() {
  local name=$1 dx=$2 dy=$3 tries point
  for ((tries = 0; tries < 100; tries++)); do
    point=$(awk -v n="$name" -v dx="$dx" -v dy="$dy" '$1 == "control" && $2 == n {
        x = dx < 0 ? int($5 / 2) : dx; y = dy < 0 ? int($6 / 2) : dy
        print $3 + x, $4 + y; exit }' "$tool_folder/tool.log" 2>/dev/null)
    if [ -n "$point" ]; then
      echo "$point"
      return 0
    fi
    sleep 0.1
  done
  echo "the tool did not report where $name is" >&2
  return 1
}

# Waits up to `bound_s` seconds for the back end to have recorded `what`
# `count` times (default once); 1 when it has not or the tool has ended.
await_event() {
  local what=$1 bound_s=$2 count=${3:-1} deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    (($(curl -s --max-time 5 "$base/__record" | grep -c " $what\$") >= count)) && return 0
    kill -0 "$tool_pid" 2>/dev/null || return 1
    sleep 0.5
  done
  echo "'$what' was not seen $count time(s) within $bound_s s" >&2
  return 1
}

# Clicks in `window` at the point control_at gives for the other arguments.
click_in_tool() {
  local window=$1 point
  point=$(control_at "$2" "$3" "$4") || return 1
  # shellcheck disable=SC2086 # "x y"
  xdotool mousemove --sync --window "$window" $point click 1
}
type_in_tool() { xdotool windowfocus --sync "$1" type --delay 50 "$2"; }

# Logs in as an operator would, once the login page has loaded in `window`.
# Inside the browser box, the sample back end's login.html keeps its user and
# password boxes and its button at fixed page coordinates.
log_in() {
  local window=$1
  await_event "load login" 60 || return 1
  sleep 2
  click_in_tool "$window" 超文本浏览框 120 73 && type_in_tool "$window" admin &&
    click_in_tool "$window" 超文本浏览框 120 113 && type_in_tool "$window" admin123 &&
    click_in_tool "$window" 超文本浏览框 60 154 || return 1
  await_event "load admin" 30
}

press_start() { click_in_tool "$1" 开始挂机 -1 -1; }

# The whole set-up of a run: a private display, the back end, the tool placed
# in `folder` with the given minutes, started and logged in. Sets window (and
# xvfb_pid, back_end_pid, tool_pid, base); prints what failed and returns 1.
start_logged_in_tool() {
  local build=$1 folder=$2 round_minutes=$3 interval_minutes=$4
  start_private_xvfb || { echo "Xvfb did not start" >&2; return 1; }
  start_sample_back_end "$build" "$folder" || { echo "the sample back end did not start" >&2; return 1; }
  place_tool "$build" "$folder" "$round_minutes" "$interval_minutes" ||
    { echo "could not place the tool" >&2; return 1; }
  start_tool "$folder"
  window=$(wait_for_tool_window "$build" "$tool_pid" 60) ||
    { echo "the tool's window did not appear" >&2; return 1; }
  log_in "$window" || { echo "could not log in" >&2; return 1; }
}
