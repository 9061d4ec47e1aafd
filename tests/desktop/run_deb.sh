#!/bin/bash
# Unpacks the DEB into a temporary root and runs what it holds: the stripped lendwise
# starts Qt, reads its options and refuses a plain-http server with exit status 2 (it
# accepts no option that exits after start-up), and lendwise-server imports the packaged
# sample catalogue.
# usage: run_deb.sh OUT_DIR
set -euo pipefail
out=$1
deb=$(echo "$out"/lendwise_*.deb)
server_deb=$(echo "$out"/lendwise-server_*.deb)
[[ -f $deb && -f $server_deb ]] || { echo "no packages in $out"; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root/pkg"
dpkg -x "$server_deb" "$root/pkg"

fail=0
status=0
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" \
  "$root/pkg/usr/bin/lendwise" --server http://127.0.0.1:9 2>"$root/app.err" || status=$?
if [[ $status != 2 ]] || ! grep -q 'https' "$root/app.err"; then
  echo "lendwise --server http://…: exit status $status, expected 2 with a message about https"
  cat "$root/app.err"; fail=1
fi

if ! "$root/pkg/usr/bin/lendwise-server" import "$root/pkg/usr/share/lendwise-server/sample/catalogue.json" \
       --data-dir "$root/data" --no-covers >"$root/import.log" 2>&1; then
  echo "the packaged lendwise-server could not import the packaged sample catalogue"
  cat "$root/import.log"; fail=1
fi
[[ -s $root/data/lendwise.db ]] || { echo "no database after the import"; fail=1; }
exit $fail
