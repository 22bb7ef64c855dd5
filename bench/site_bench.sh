#!/usr/bin/env bash
# What one site costs in memory, and one more running beside the first:
# proportional memory (PSS) of every tool and all its Chromium processes with
# two sites running, minus the same with one. Each site is logged in against a
# back end of its own; it is measured while it collects, and at rest after its
# cycle (the page asleep until the next round). The second site is measured
# with the first in the same state: both collecting, both at rest. With
# LIVE_VIEW=1 each site runs with no display and starts its own with the live
# view (Xvnc and websockify, counted as the site's). Prints name=value unit.
set -u
build=$(cd "${1:?usage: bench/site_bench.sh <build-dir>}" && pwd) || exit 1
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../scripts/xvfb-lib.sh"
source "$here/../scripts/back-end-lib.sh"
source "$here/../scripts/measure-lib.sh"

work=$(mktemp -d)
started_pids=()
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do end_process "$pid"; done
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() { echo "site bench: $*" >&2; exit 1; }

# Shared libraries are split among every process that maps them, so another
# Qt WebEngine or Chromium program would make these figures read low.
# Those of a program just ended (the start-up figures') take a moment to go.
for ((waited = 0; waited < 30; waited++)); do
  others=$(pgrep -x 'QtWebEngineProc|chromium|chrome|headless_shell' 2>/dev/null | tr '\n' ' ')
  [ -z "$others" ] && break
  sleep 0.5
done
[ -z "$others" ] || fail "refused: other Qt WebEngine or Chromium processes run (pids $others)"
echo "site bench: measured with no other Qt WebEngine or Chromium process on this machine" >&2

start_private_xvfb || fail "Xvfb did not start"

# One site in a folder of its own, against a back end of its own, logged in;
# sets window, base and tool_pid for it.
site_pids=()
bring_up_site() {
  local folder=$work/$1
  mkdir "$folder"
  start_sample_back_end "$build" "$folder" || fail "the sample back end did not start"
  started_pids+=("$back_end_pid")
  place_tool "$build" "$folder" 1 10 || fail "could not place the tool"
  start_tool "$folder"
  started_pids+=("$tool_pid")
  site_pids+=("$tool_pid")
  window=$(wait_for_tool_window "$build" "$tool_pid" 60) || fail "the window of $1 did not appear"
  log_in "$window" || fail "could not log in to $1"
}

process_count() { process_tree "$1" | wc -l; }

sites_pss_kb() {
  local total=0 pid
  for pid in "${site_pids[@]}"; do total=$((total + $(tree_memory_kb "$pid" Pss))); done
  echo "$total"
}

# 开始挂机 in a site's window: a minute of collecting, then the next cycle ten
# minutes on, so that once the home address has loaded the site stays at rest.
# The sites' windows lie on one another: the one pressed comes to the top first.
start_collecting() {
  use_display_of "$work/$2"
  xdotool windowraise "$1" && press_start "$1" || fail "could not start the cycle of $2"
}
# Each waits for a site (its base and tool pid, as bring_up_site set them) to
# collect, or to rest, for the `count`-th time. At rest the page sleeps, its
# renderer gone, a couple of seconds after the home address has loaded: the
# site then runs fewer processes than `awake`, counted while it collected.
await_collecting() {
  base=$1 tool_pid=$2
  await_event "press collect:start" 60 "$3" || fail "the site $4 did not start collecting"
}
await_rest() {
  base=$1 tool_pid=$2
  await_event "load home" 180 "$3" || fail "the cycle of $4 did not end"
  local awake=$5 waited
  asleep() { (($(process_count "$tool_pid") < awake)); }
  for ((waited = 0; waited < 30; waited++)); do
    asleep && break
    sleep 0.5
  done
  if asleep; then
    echo "site bench: the page of $4 sleeps at rest" >&2
  else
    echo "site bench: the page of $4 did not sleep at rest" >&2
  fi
}

bring_up_site one
one_window=$window one_base=$base one_pid=$tool_pid
start_collecting "$one_window" one
await_collecting "$one_base" "$one_pid" 1 one
sleep 20
one_collecting_kb=$(sites_pss_kb)
one_awake=$(process_count "$one_pid")
await_rest "$one_base" "$one_pid" 1 one "$one_awake"
sleep 3
one_kb=$(sites_pss_kb)

bring_up_site two
two_window=$window two_base=$base two_pid=$tool_pid
# Both collecting at once: 开始挂机 on the first too starts its next cycle now.
start_collecting "$two_window" two
start_collecting "$one_window" one
await_collecting "$two_base" "$two_pid" 1 two
await_collecting "$one_base" "$one_pid" 2 one
sleep 20
two_collecting_kb=$(sites_pss_kb)
two_awake=$(process_count "$two_pid")
await_rest "$two_base" "$two_pid" 1 two "$two_awake"
await_rest "$one_base" "$one_pid" 2 one "$one_awake"
sleep 3
two_kb=$(sites_pss_kb)
[ "${LIVE_VIEW:-0}" = 1 ] && echo "site bench: each site with its live view (own Xvnc and websockify)" >&2
echo "one_site_pss_mb=$((one_kb / 1024)) MB"
echo "extra_site_pss_mb=$(((two_kb - one_kb) / 1024)) MB"
echo "one_site_collecting_pss_mb=$((one_collecting_kb / 1024)) MB"
echo "extra_site_collecting_pss_mb=$(((two_collecting_kb - one_collecting_kb) / 1024)) MB"
