#!/usr/bin/env bash
# The Debian package end to end: built with CPack, installed with apt-get, its
# files, desktop entry and user unit checked, the installed tool started with the
# unit's own command line and environment (no display: it starts its own, with
# its live view), then the package removed again.
# Usage: package_test.sh <build-dir>. Needs root; skips (77) otherwise.
set -u
build=$(cd "${1:?usage: package_test.sh <build-dir>}" && pwd) || exit 1
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb-lib.sh"

kPackage=quorvin-assistant
kSite=package-test
kUnit=/usr/lib/systemd/user/$kPackage@.service
kDesktopEntry=/usr/share/applications/$kPackage.desktop
kInstalledFiles=(
  /usr/bin/$kPackage
  /usr/lib/$kPackage/$kPackage
  $kDesktopEntry
  /usr/share/icons/hicolor/scalable/apps/$kPackage.svg
  $kUnit
  /usr/share/doc/$kPackage/copyright
  /usr/share/doc/$kPackage/changelog.gz
  /usr/share/man/man1/$kPackage.1.gz
  /usr/share/doc/$kPackage/examples/prometheus.yml
  /usr/share/doc/$kPackage/examples/quorvin-sites.yml
  /usr/share/doc/$kPackage/examples/quorvin-rules.yml
  /usr/share/doc/$kPackage/examples/alertmanager.yml
  /usr/share/doc/$kPackage/examples/nginx-live-view.conf
)
# Bounded: another installation on this machine may hold dpkg's lock a while.
apt_options=(-y -q -o DPkg::Lock::Timeout=120)
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the package test installs a package, which needs root"
  exit 77
fi
# This test removes the package at its end; it never takes away one it did not put there.
if dpkg-query -W -f='${Status}' "$kPackage" 2>/dev/null | grep -q ' installed$'; then
  fail "$kPackage is already installed on this machine; remove it first (apt-get remove $kPackage)"
fi

work=$(mktemp -d) || exit 1
home="$work/home"
runtime="$work/runtime"
installed=0 tool_pid="" server_pid=""

cleanup() {
  [ -n "$tool_pid" ] && end_process "$tool_pid"
  [ -n "$server_pid" ] && end_process "$server_pid"
  if [ "$installed" = 1 ]; then
    timeout 300 apt-get remove "${apt_options[@]}" "$kPackage" >/dev/null 2>&1 ||
      echo "could not remove $kPackage again" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to `bound_s` seconds for `command...` to succeed, printing its output.
poll() {
  local bound_s=$1 deadline
  shift
  deadline=$((SECONDS + bound_s))
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

echo "== building the package"
timeout 300 cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not build the package"; }
debs=("$work"/cpack/"$kPackage"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The Widgets library shows dpkg-shlibdeps ran; Chromium's helper process and the
# unit's private display are never linked, so only the declaration brings them.
for needed in libqt6webenginewidgets6 libqt6webenginecore6-bin xvfb; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends does not name $needed"
done
# The live view's parts: without them the tool runs on a plain Xvfb and says so.
recommends=$(dpkg-deb -f "$deb" Recommends)
for wanted in tigervnc-standalone-server tigervnc-tools novnc websockify; do
  grep -Eq "(^|, )$wanted( |,|$)" <<<"$recommends" || fail "Recommends does not name $wanted"
done

echo "== Debian's checker"
# Any error or warning fails; a tag that is wrong for us is overridden in the
# package, with its reason, never passed over here. Its hints on hardening are
# only informational, so they are asked for and fail here.
lintian_output=$(timeout 300 lintian --fail-on error,warning --pedantic -I "$deb" 2>&1) ||
  fail "lintian: $lintian_output"
grep -v 'root privileges' <<<"$lintian_output"
grep -q ' hardening-' <<<"$lintian_output" && fail "lintian finds the executable unhardened"
# The changelog is written by hand: its newest entry has to be this version.
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
changelog_version=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version) ||
  fail "packaging/changelog cannot be read"
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "packaging/changelog's newest entry is $changelog_version, the package $(dpkg-deb -f "$deb" Version)"

echo "== installing"
installed=1
timeout 600 apt-get install "${apt_options[@]}" "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install failed"; }

listed=$(dpkg -L "$kPackage") || fail "dpkg -L $kPackage failed"
for file in "${kInstalledFiles[@]}"; do
  grep -Fxq "$file" <<<"$listed" || fail "dpkg -L does not list $file"
  [ -e "$file" ] || fail "$file is listed but not on disk"
done
[ -x "$(readlink -f "/usr/bin/$kPackage")" ] || fail "/usr/bin/$kPackage does not lead to an executable"

echo "== hardening"
# Debian's checker on the installed executable. Control-flow protection is not
# asked for: it needs the C library's start files built for it, and Debian 12's
# are not.
tool_file=/usr/lib/$kPackage/$kPackage
hardening=$(timeout 60 hardening-check --nocfprotection "$tool_file" 2>&1) ||
  fail "hardening-check: $hardening"
echo "$hardening"
# Its exit status lets "unknown" pass, so each verdict is read.
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
  "Read-only relocations" "Immediate binding"; do
  grep -q "^ $feature: yes" <<<"$hardening" || fail "hardening-check does not say yes to $feature"
done
# It knows stack-clash protection only by the probe loop of a frame of variable
# size, which this code has none of; a large fixed frame is probed a page at a time.
if ! grep -q '^ Stack clash protection: yes' <<<"$hardening"; then
  timeout 60 objdump -d --no-show-raw-insn -M intel "$tool_file" |
    grep -A1 -E '\ssub +rsp,0x1000$' | grep -q -E '\sor +QWORD PTR \[rsp\],0x0$' ||
    fail "the executable has no stack-clash probes"
fi

copyright=/usr/share/doc/$kPackage/copyright
grep -q '^License: Expat$' "$copyright" && grep -q '^ Permission is hereby granted' "$copyright" ||
  fail "$copyright does not carry the licence"

echo "== desktop entry"
validation=$(timeout 30 desktop-file-validate "$kDesktopEntry" 2>&1) || fail "$validation"
grep -E 'error:|warning:' <<<"$validation" && fail "desktop-file-validate complained"
entry() { sed -n "s/^$1=//p" "$kDesktopEntry"; }
[ "$(command -v "$(entry Exec | cut -d' ' -f1)")" = "/usr/bin/$kPackage" ] ||
  fail "Exec=$(entry Exec) does not start the installed tool"
[ -e "/usr/share/icons/hicolor/scalable/apps/$(entry Icon).svg" ] || fail "Icon=$(entry Icon) is not installed"

echo "== user unit"
mkdir -p "$home" "$runtime" && chmod 700 "$runtime"
verification=$(HOME=$home XDG_RUNTIME_DIR=$runtime timeout 60 \
  systemd-analyze --user verify "${kUnit/@/@$kSite}" 2>&1) || fail "$verification"
# verify only warns about, say, a misspelt setting: any word from it is a fault.
[ -z "$verification" ] || fail "systemd-analyze verify: $verification"

echo "== the unit's command, run as systemd would for $kPackage@$kSite"
# The folder the operator creates.
site="$home/.local/share/$kPackage/sites/$kSite"
mkdir -p "$site"
exec_start=$(sed -n 's/^ExecStart=//p' "$kUnit")
exec_start=${exec_start//%h/$home}
exec_start=${exec_start//%t/$runtime}
exec_start=${exec_start//%i/$kSite}
[[ $exec_start == *%* ]] && fail "the test does not know a specifier in: $exec_start"
# xargs splits at blanks and keeps quoted words whole, as systemd does here.
mapfile -d '' command < <(xargs printf '%s\0' <<<"$exec_start")
[ ${#command[@]} -gt 1 ] || fail "no ExecStart in $kUnit"
environment=()
while read -r assignment; do environment+=("$assignment"); done < <(sed -n 's/^Environment=//p' "$kUnit")
unset_names=()
for name in $(sed -n 's/^UnsetEnvironment=//p' "$kUnit"); do unset_names+=(-u "$name"); done
[[ " ${unset_names[*]} " == *" DISPLAY "* ]] || fail "the unit leaves DISPLAY as the manager has it"
env "${unset_names[@]}" HOME="$home" XDG_RUNTIME_DIR="$runtime" \
  XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  "${environment[@]}" "${command[@]}" >"$work/tool.log" 2>&1 &
tool_pid=$!
tool_exe=$(readlink -f "/usr/bin/$kPackage")
is_tool() { [ "$(readlink -f "/proc/$tool_pid/exe")" = "$tool_exe" ]; }
poll 30 is_tool || { cat "$work/tool.log"; fail "the unit's command did not start the installed tool within 30 s"; }

# Its own display and live view, where --live and --status lead an operator.
address="$site/live/address"
has_display() { grep -q '^display=:' "$address" 2>/dev/null; }
poll 30 has_display || { cat "$work/tool.log"; fail "the tool wrote no live view to $address"; }
# A process of `name` under the tool: its display, its web viewer.
under_tool() {
  local pid parent
  for pid in $(pgrep -x "$1"); do
    parent=$pid
    while [ -n "$parent" ] && [ "$parent" -gt 1 ]; do
      [ "$parent" = "$tool_pid" ] && { echo "$pid"; return 0; }
      parent=$(ps -o ppid= -p "$parent" | tr -d ' ')
    done
  done
  return 1
}
server_pid=$(under_tool Xvnc) || { cat "$work/tool.log"; fail "the tool's display is no Xvnc of its own"; }
web=$(sed -n 's/^web=//p' "$address")
[[ $web == http://127.0.0.1:* ]] || fail "the web viewer is not on loopback: $web"
# The web viewer runs while a browser uses it: the first request starts it.
timeout 10 curl -sf -o /dev/null "${web}vnc.html" || fail "the web viewer does not serve noVNC at ${web}vnc.html"
viewer_pid=$(under_tool websockify) || { cat "$work/tool.log"; fail "the tool started no web viewer"; }
status=$(HOME="$home" XDG_DATA_HOME="$home/.local/share" timeout 30 "/usr/bin/$kPackage" --status --site "$site")
grep -qF "${web}vnc.html" <<<"$status" || fail "--status does not show the live view: $status"
grep -qF "$(cat "$site/live/secret")" <<<"$status" && fail "--status shows the secret"
export DISPLAY=$(sed -n 's/^display=//p' "$address") XAUTHORITY="$site/live/xauthority"

window=$(wait_for_tool_window "$build" "$tool_pid" 60) ||
  { cat "$work/tool.log"; fail "the installed tool showed no window within 60 s"; }
title=$(xdotool getwindowname "$window")
[[ $title == "$(entry Name)"* ]] || fail "window title '$title' does not begin with the entry's Name=$(entry Name)"
helper_running() { ps -o comm= --ppid "$tool_pid" | grep -q '^QtWebEngineProc'; }
poll 30 helper_running || { cat "$work/tool.log"; fail "Chromium's helper process did not start"; }
# Chromium and the first page need a moment after the window maps.
sleep 3
screenshot="$build/package-screenshot.png"
timeout 30 import -window root "$screenshot" || fail "the screenshot failed"
echo "Screenshot: $screenshot"

end_process "$tool_pid"
tool_pid=""
await_exit "$server_pid" 10 || fail "the private display outlived the tool"
server_pid=""
await_exit "$viewer_pid" 10 || fail "the web viewer outlived the tool"
[ ! -e "$address" ] || fail "$address outlived the tool"

echo "== removing"
timeout 300 apt-get remove "${apt_options[@]}" "$kPackage" >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log"; fail "apt-get remove failed"; }
installed=0
for file in "${kInstalledFiles[@]}"; do
  if [ -e "$file" ] || [ -L "$file" ]; then fail "$file is still there after removal"; fi
done
# The run was given its own site, so nothing may be left beside the executable.
[ ! -e "/usr/lib/$kPackage" ] || fail "/usr/lib/$kPackage is left behind: $(ls -A "/usr/lib/$kPackage")"
echo "PASS"
