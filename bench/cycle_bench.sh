#!/usr/bin/env bash
# The whole tool at work: processor time over one real cycle against the sample
# back end, and memory after one and after three cycles. Prints name=value unit.
set -u
build=$(cd "${1:?usage: bench/cycle_bench.sh <build-dir>}" && pwd) || exit 1
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../scripts/xvfb-lib.sh"
source "$here/../scripts/back-end-lib.sh"
source "$here/../scripts/measure-lib.sh"

work=$(mktemp -d)
tool_pid="" back_end_pid=""
cleanup() {
  [ -n "$tool_pid" ] && end_process "$tool_pid"
  [ -n "$back_end_pid" ] && end_process "$back_end_pid"
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() { echo "cycle bench: $*" >&2; exit 1; }

# One minute of collecting; cycles start two minutes apart.
start_logged_in_tool "$build" "$work" 1 2 || fail "no run"
sleep 3
echo "tool_pss_mb=$(($(tree_memory_kb "$tool_pid" Pss) / 1024)) MB"

ticks_per_second=$(getconf CLK_TCK)
now() { date +%s.%N; }
# Processor time of the tool's tree from now until the `count`-th record of
# `what`, as a fraction of one core.
cpu_fraction_until() {
  local started ticks_before ticks
  started=$(now)
  ticks_before=$(tree_cpu_ticks "$tool_pid")
  await_event "$1" 200 "$2" || return 1
  ticks=$(($(tree_cpu_ticks "$tool_pid") - ticks_before))
  awk -v t="$ticks" -v hz="$ticks_per_second" -v a="$started" -v b="$(now)" \
    'BEGIN { printf "%.4f", t / hz / (b - a) }'
}

# The first cycle runs from the press to the home page's load; the interval is
# counted from there, so the second cycle is the first whole one: from its
# collection page's load to the next's, collecting, generating and waiting.
press_start "$window"
busy=$(cpu_fraction_until "load home" 1) || fail "the first cycle did not end"
echo "collect_and_generate_cpu_fraction=$busy ratio"
echo "rss_mb_after_1_cycle=$(($(tree_memory_kb "$tool_pid" Rss) / 1024)) MB"

await_event "load collect" 200 2 || fail "the second cycle did not start"
cycle=$(cpu_fraction_until "load collect" 3) || fail "the third cycle did not start"
echo "cycle_cpu_fraction=$cycle ratio"

await_event "load home" 200 3 || fail "the third cycle did not end"
echo "rss_mb_after_cycles=$(($(tree_memory_kb "$tool_pid" Rss) / 1024)) MB"

# The journal beside config.ini: its bytes over the cycles it has ended.
sleep 3
ended=$(cat "$tool_folder"/logs/journal-*.log 2>/dev/null | grep -c $'\tend\t')
[ "$ended" -gt 0 ] || fail "the journal holds no ended cycle"
bytes=$(cat "$tool_folder"/logs/journal-*.log | wc -c)
echo "journal_bytes_per_cycle=$((bytes / ended)) bytes"
