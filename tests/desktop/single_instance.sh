#!/bin/bash
# One instance per session, with the real binary on a private session bus: the first launch
# owns io.github.lendwise.Lendwise, a second one hands over to it and exits 0 while the first
# runs on, ActivateAction("quit") ends the first with status 0, and without any session bus
# the application still runs. A bus that finds the D-Bus service file starts the application
# for a plain Activate call, as a desktop launching a DBusActivatable entry does.
# usage: single_instance.sh LENDWISE_BINARY SERVICE_FILE_IN   (run under dbus-run-session)
set -euo pipefail
app=$1
service_in=$2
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
export LENDWISE_SERVER_URL=$server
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

# D-Bus activation on a bus of its own that knows only this service file. The bus starts the
# application with the bus's environment; Activate returns once it owns the name and answers.
mkdir -p "$root/share/dbus-1/services"
sed "s|@LENDWISE_BINARY@|$app|" "$service_in" >"$root/share/dbus-1/services/$name.service"
activation=0
XDG_DATA_DIRS=$root/share timeout 60 dbus-run-session -- bash -c '
  set -u
  gdbus call --session --timeout 30 --dest "$1" --object-path /io/github/lendwise/Lendwise \
    --method org.freedesktop.Application.Activate "{}" >/dev/null || { echo "Activate did not start the application"; exit 1; }
  pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" | sed -n "s/.*uint32 \([0-9]*\).*/\1/p")
  gdbus call --session --dest "$1" --object-path /io/github/lendwise/Lendwise \
    --method org.freedesktop.Application.ActivateAction quit "[]" "{}" >/dev/null || { echo "the started application refused quit"; exit 1; }
  # It ends before its bus does.
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || exit 0; sleep 0.1; done
  echo "the started application did not quit"; kill "$pid"; exit 1
' _ "$name" 2>"$root/activation.err" || activation=$?
[[ $activation == 0 ]] || { echo "D-Bus activation failed ($activation)"; cat "$root/activation.err"; fail=1; }

# No session bus at all: the application runs on its own.
DBUS_SESSION_BUS_ADDRESS=unix:path=$root/no-such-bus "$app" --server "$server" 2>"$root/alone.err" &
first=$!
sleep 2
kill -0 "$first" 2>/dev/null || { echo "without a session bus the application did not keep running"; cat "$root/alone.err"; fail=1; }
exit $fail
