#!/usr/bin/env bash
# Builds Lendwise, starts lendwise-server on 127.0.0.1:8443 with the sample catalogue
# (imported on first run), opens the application against it and stops the server when
# the application exits.
#
#   bash scripts/run.sh [application arguments…]
#
# LENDWISE_SERVER_DATA  the server's data folder (default: ~/.local/share/lendwise-server)
# LENDWISE_BUILD_DIR    the build folder (default: build)
# LENDWISE_SKIP_BUILD=1 use what is built already
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LENDWISE_BUILD_DIR:-$root/build}"
data="${LENDWISE_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/lendwise-server}"
listen="127.0.0.1:8443"
server_bin="$build/service/lendwise-server"
app_bin="$build/src/window/lendwise"

say() { printf 'run.sh: %s\n' "$*" >&2; }
# shellcheck source=run-common.sh
source "$root/scripts/run-common.sh"

build_lendwise

ensure_sample_database "$data"

if (exec 3<>"/dev/tcp/127.0.0.1/8443") 2>/dev/null; then
  say "something already listens on $listen; stop it first (an earlier lendwise-server?)"
  exit 1
fi

log="$(mktemp -t lendwise-server.XXXXXX.log)"
"$server_bin" --listen "$listen" --data-dir "$data" >"$log" 2>&1 &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

for _ in $(seq 1 100); do
  grep -q '^listening on ' "$log" && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    say "lendwise-server did not start:"
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^listening on ' "$log"; then
  say "lendwise-server did not start within 10 s:"
  cat "$log" >&2
  exit 1
fi
cert="$(sed -n 's/^certificate: //p' "$log")"
say "lendwise-server listens on https://$listen (certificate $cert)"

if [ ! -x "$app_bin" ]; then
  say "the application $app_bin does not exist (it did not build, see above);"
  say "the server keeps running for other clients until you press Ctrl-C"
  wait "$server_pid"
  exit 1
fi

status=0
"$app_bin" --server "https://$listen" --ca-file "$cert" "$@" || status=$?
exit "$status"
