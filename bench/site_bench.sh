#!/usr/bin/env bash
# What one site costs in memory, and one more running beside the first:
# proportional memory (PSS) of every tool and all its Chromium processes with
# two sites running, minus the same with one. Each site is logged in against a
# back end of its own; it is measured while it collects, and at rest after its
# cycle (the page asleep until the next round). Prints name=value unit.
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

# One site in a folder of its own, against a back end of its own: a minute of
# collecting, measured 20 s into it (sets collecting_kb), and the next cycle
# ten minutes on, so that once the home address has loaded the site stays at
# rest.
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
  press_start "$window" || fail "could not start the cycle of $1"
  await_event "press collect:start" 60 || fail "the site $1 did not start collecting"
  sleep 20
  collecting_kb=$(sites_pss_kb)
  await_event "load home" 180 || fail "the cycle of $1 did not end"
  # At rest the page sleeps, its renderer gone, a couple of seconds after the
  # home address has loaded.
  local awake waited
  awake=$(process_tree "$tool_pid" | wc -l)
  asleep() { (($(process_tree "$tool_pid" | wc -l) < awake)); }
  for ((waited = 0; waited < 30; waited++)); do
    asleep && break
    sleep 0.5
  done
  if asleep; then
    echo "site bench: the page of $1 sleeps at rest" >&2
  else
    echo "site bench: the page of $1 did not sleep at rest" >&2
  fi
  sleep 3
}

sites_pss_kb() {
  local total=0 pid
  for pid in "${site_pids[@]}"; do total=$((total + $(tree_memory_kb "$pid" Pss))); done
  echo "$total"
}

bring_up_site one
one_collecting_kb=$collecting_kb
one_kb=$(sites_pss_kb)
bring_up_site two
# The second site collecting, the first at rest.
two_collecting_kb=$collecting_kb
two_kb=$(sites_pss_kb)
echo "one_site_pss_mb=$((one_kb / 1024)) MB"
echo "extra_site_pss_mb=$(((two_kb - one_kb) / 1024)) MB"
echo "one_site_collecting_pss_mb=$((one_collecting_kb / 1024)) MB"
echo "extra_site_collecting_pss_mb=$(((two_collecting_kb - one_kb) / 1024)) MB"
