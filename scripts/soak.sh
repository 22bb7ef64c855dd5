#!/usr/bin/env bash
# Runs the real tool against the sample back end for a number of cycles (the
# shortest the settings allow), records the resident memory of the tool and its
# Chromium processes after every cycle, and fails when it grows more than
# 5 MB per 100 cycles (least-squares slope), beyond two standard errors of it:
# a flat curve's jitter of a few MB tilts a 30-point fit by as much. The
# schedule runs `scale` times faster than real time (QUORVIN_TIME_SCALE):
# 1000 cycles take some 50 minutes at the default 20, where a cycle's shortest
# wait still outlasts each load of the sample back end and the page's idle
# garbage collection keeps up (at 40 it falls behind: a 45 MB sawtooth over
# some 20 cycles); the verdicts the journal gives say whether they did.
set -u
build=$(cd "${1:?usage: scripts/soak.sh <build-dir> [cycles] [scale] [interval-minutes]}" && pwd) || exit 1
cycles=${2:-30}
export TOOL_TIME_SCALE=${3:-20}
interval=${4:-1}
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/xvfb-lib.sh"
source "$here/back-end-lib.sh"
source "$here/measure-lib.sh"

work="$build/soak"
tool_pid="" back_end_pid=""
cleanup() {
  [ -n "$tool_pid" ] && end_process "$tool_pid"
  [ -n "$back_end_pid" ] && end_process "$back_end_pid"
  stop_private_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() { echo "soak: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work" || exit 1
# No minutes of collecting (the cycle generates on its first tick) and a new
# cycle every `interval` minutes: about 51 s of work per cycle. At 1 the rest
# between cycles (9 s) is too short for the page to sleep; at 2 it sleeps and
# wakes every cycle.
start_logged_in_tool "$build" "$work" 0 "$interval" || fail "no run"
press_start "$window"

curve="$work/rss.txt"
: >"$curve"
for ((cycle = 1; cycle <= cycles; cycle++)); do
  await_event "load home" 180 "$cycle" || fail "cycle $cycle did not end"
  # The home page settles, some 2 s of the schedule.
  sleep "$(awk -v s="$TOOL_TIME_SCALE" 'BEGIN { printf "%.2f", 2 / s }')"
  rss_kb=$(tree_memory_kb "$tool_pid" Rss)
  echo "$cycle $rss_kb" >>"$curve"
  echo "cycle $cycle: $((rss_kb / 1024)) MB"
  # Each process on its own, so that growth can be put down to one of them.
  for p in $(process_tree "$tool_pid"); do
    kind=$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -o -- '--type=[a-z-]*' | head -n 1)
    echo "$cycle $p ${kind:-tool} $(process_memory_kb "$p" Rss)" >>"$work/processes.txt"
  done
done

# The slope of resident memory over cycles, by least squares, per 100 cycles,
# and its standard error.
read -r growth growth_se < <(awk '{ n++; x[n] = $1; y[n] = $2 / 1024; sx += $1; sy += $2 / 1024 }
  END {
    mx = sx / n; my = sy / n
    for (i = 1; i <= n; i++) { sxx += (x[i] - mx) ^ 2; sxy += (x[i] - mx) * (y[i] - my) }
    b = sxx ? sxy / sxx : 0
    for (i = 1; i <= n; i++) ssr += (y[i] - my - b * (x[i] - mx)) ^ 2
    se = (sxx && n > 2) ? sqrt(ssr / (n - 2) / sxx) : 0
    printf "%.2f %.2f\n", 100 * b, 100 * se
  }' "$curve")
echo "soak_rss_growth_mb_per_100_cycles=$growth MB (standard error $growth_se)"
echo "The curve: $curve; each process after each cycle: $work/processes.txt"
# What each kind of process held after the first cycle and after the last,
# summed: the page's renderer is a new process after each of its sleeps.
awk -v last="$cycles" '$1 == 1 { first[$3] += $4; kind[$3] = 1 } $1 == last { final[$3] += $4; kind[$3] = 1 }
  END { for (k in kind) printf "  %s: %d -> %d kB\n", k, first[k], final[k] }' \
  "$work/processes.txt"
# What the cycles came to, by the journal: on too fast a schedule, pages would
# not have loaded in time and the cycles would not be the ones measured.
echo "Cycle verdicts (journal):"
cat "$work"/logs/journal-*.log 2>/dev/null | awk -F'\t' '$3 == "end" { n[$4]++ }
  END { for (v in n) printf "  %s: %d\n", v, n[v] }'
still=$(cat "$work"/logs/journal-*.log 2>/dev/null | grep -c $'\tstill-loading\t')
echo "Loads not ended at their step: $still"
awk -v g="$growth" -v se="$growth_se" 'BEGIN { exit !(g - 2 * se <= 5) }' ||
  fail "memory grows $growth MB per 100 cycles (standard error $growth_se)"
