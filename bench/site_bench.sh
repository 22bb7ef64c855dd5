#!/usr/bin/env bash
# What one more site running beside the first costs in memory: proportional
# memory (PSS) of every tool and all its Chromium processes with two sites
# running, minus the same with one. Each site is logged in against a back end
# of its own, has run one cycle and waits on the back-end page. Prints
# name=value unit.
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

start_private_xvfb || fail "Xvfb did not start"

# One site in a folder of its own, against a back end of its own: no
# collecting, and the next cycle ten minutes on, so that once the home address
# has loaded the site stays at rest.
site_pids=()
bring_up_site() {
  local folder=$work/$1
  mkdir "$folder"
  start_sample_back_end "$build" "$folder" || fail "the sample back end did not start"
  started_pids+=("$back_end_pid")
  place_tool "$build" "$folder" 0 10 || fail "could not place the tool"
  start_tool "$folder"
  started_pids+=("$tool_pid")
  site_pids+=("$tool_pid")
  window=$(wait_for_tool_window "$build" "$tool_pid" 60) || fail "the window of $1 did not appear"
  log_in "$window" || fail "could not log in to $1"
  press_start "$window" || fail "could not start the cycle of $1"
  await_event "load home" 120 || fail "the cycle of $1 did not end"
  sleep 5
}

sites_pss_kb() {
  local total=0 pid
  for pid in "${site_pids[@]}"; do total=$((total + $(tree_memory_kb "$pid" Pss))); done
  echo "$total"
}

bring_up_site one
one_kb=$(sites_pss_kb)
bring_up_site two
two_kb=$(sites_pss_kb)
echo "one_site_pss_mb=$((one_kb / 1024)) MB"
echo "extra_site_pss_mb=$(((two_kb - one_kb) / 1024)) MB"
