#!/bin/bash
# Without a display the application ends with exit status 2 and one line on standard error,
# not Qt's abort (134) with its plugin diagnostics; --help is in one language.
# usage: no_display.sh LENDWISE
set -uo pipefail
app=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { # NAME ENV-ARGS...
  local name=$1; shift
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp" "$@" "$app" >"$tmp/out" 2>"$tmp/err" || status=$?
  local lines
  lines=$(wc -l <"$tmp/err")
  if [[ $status != 2 || $lines != 1 ]] || ! grep -q '无法连接到图形显示' "$tmp/err"; then
    echo "$name: exit status $status, $lines line(s) on standard error, expected 2 and one line:"
    cat "$tmp/err"; fail=1
  fi
}
check "no display at all"
check "a display nobody answers" DISPLAY=:97 QT_QPA_PLATFORM=xcb
check "a Wayland socket that is not there" WAYLAND_DISPLAY=lendwise-none QT_QPA_PLATFORM=wayland

help=$("$app" --help)
# Qt's own help texts and headings are English; ours are all translated source texts.
if grep -qE 'Usage:|Options:|Displays|help-all' <<<"$help"; then
  echo "--help mixes languages:"; echo "$help"; fail=1
fi
exit $fail
