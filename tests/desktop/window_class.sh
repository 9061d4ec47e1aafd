#!/bin/bash
# Starts the packaged lendwise in a private X server and checks that its main window's
# WM_CLASS class is the desktop entry's StartupWMClass, so that docks and window lists match
# the window to io.github.lendwise.Lendwise.desktop. Waits for the window as long as the test's time-out allows.
# usage: window_class.sh OUT_DIR DESKTOP_FILE
set -euo pipefail
out=$1 desktop=$2
deb=$(echo "$out"/lendwise_*.deb)
server_deb=$(echo "$out"/lendwise-server_*.deb)
[[ -f $deb && -f $server_deb ]] || { echo "no packages in $out"; exit 1; }
root=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 1' TERM INT
dpkg -x "$deb" "$root/pkg"
dpkg -x "$server_deb" "$root/pkg"

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$root/display" 2>"$root/xvfb.log" &
xvfb_pid=$!
until [[ -s $root/display ]]; do
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start"; cat "$root/xvfb.log"; exit 1; }
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$root/display")

QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root" \
  "$root/pkg/usr/bin/lendwise" >"$root/app.log" 2>&1 &
app_pid=$!

expected=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[[ -n $expected ]] || { echo "the desktop entry has no StartupWMClass"; exit 1; }
# The one mapped window of the process is the main window.
window=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -n1)
# WM_CLASS(STRING) = "instance", "class"
class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')
if [[ $class != "$expected" ]]; then
  echo "window $window has WM_CLASS class '$class', the desktop entry says '$expected'"
  cat "$root/app.log"
  exit 1
fi
kill -0 "$app_pid" 2>/dev/null || { echo "lendwise exited after showing its window"; cat "$root/app.log"; exit 1; }
echo "main window $window: WM_CLASS class $class"
