#!/usr/bin/env bash
# The monitoring examples the package installs: Prometheus takes the scrape
# configuration with its targets file and rules, the rules fire as
# quorvin-rules.test.yml says and for no one else, and Alertmanager takes its
# route. A warning (a targets file missing, say) fails as an error does.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
examples=$(cd "$here/../../packaging/examples" && pwd) || exit 1

for tool in promtool amtool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

failed=0
check() {
  local output status
  output=$(timeout 60 "$@" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || grep -qi 'warning' <<<"$output"; then
    echo "FAIL ($status): $*"
    echo "$output"
    failed=1
  else
    echo "ok: $*"
  fi
}

check promtool check config "$examples/prometheus.yml"
check promtool check rules "$examples/quorvin-rules.yml"
check promtool test rules "$here/quorvin-rules.test.yml"
check amtool check-config "$examples/alertmanager.yml"
exit "$failed"
