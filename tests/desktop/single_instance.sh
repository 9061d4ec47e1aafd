#!/bin/bash
# One instance per session, with the real binary on a private session bus: the first launch
# owns io.github.lendwise.Lendwise, a second one hands over to it and exits 0 while the first
# runs on, ActivateAction("quit") ends the first with status 0, and without any session bus
# the application still runs.
# usage: single_instance.sh LENDWISE_BINARY   (run under dbus-run-session)
set -euo pipefail
app=$1
root=$(mktemp -d)
first=
cleanup() {
  [[ -n $first ]] && kill "$first" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache
# Nothing listens on the discard port: the window starts without a backend.
server=https://127.0.0.1:9
name=io.github.lendwise.Lendwise
fail=0

[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || { echo "no private session bus"; exit 1; }
owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | sed -n 's/.*uint32 \([0-9]*\).*/\1/p'
}

"$app" --server "$server" 2>"$root/first.err" &
first=$!
for _ in $(seq 100); do
  [[ -n $(owner) ]] && break
  sleep 0.1
done
[[ $(owner) == "$first" ]] || { echo "the first launch does not own $name"; cat "$root/first.err"; exit 1; }

status=0
timeout 20 "$app" --server "$server" 2>"$root/second.err" || status=$?
[[ $status == 0 ]] || { echo "the second launch ended with status $status, expected 0"; cat "$root/second.err"; fail=1; }
kill -0 "$first" 2>/dev/null || { echo "the first launch is gone after the second"; fail=1; }
[[ $(owner) == "$first" ]] || { echo "$name changed hands"; fail=1; }

gdbus call --session --dest "$name" --object-path /io/github/lendwise/Lendwise \
  --method org.freedesktop.Application.ActivateAction quit '[]' '{}' >/dev/null \
  || { echo "ActivateAction quit was refused"; fail=1; }
status=0
for _ in $(seq 100); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
wait "$first" || status=$?
first=
[[ $status == 0 ]] || { echo "after quit the first launch ended with status $status"; cat "$root/first.err"; fail=1; }

# No session bus at all: the application runs on its own.
DBUS_SESSION_BUS_ADDRESS=unix:path=$root/no-such-bus "$app" --server "$server" 2>"$root/alone.err" &
first=$!
sleep 2
kill -0 "$first" 2>/dev/null || { echo "without a session bus the application did not keep running"; cat "$root/alone.err"; fail=1; }
exit $fail
