#!/usr/bin/env bash
# Like run.sh, and also starts a stand-in for the web catalogues Chinese libraries run
# (a loopback HTTP server answering with the sample answers of tests/service/opac/), so
# that six sample libraries answer live over HTTP:
#
#   溪岭市图书馆           XL-INTERLIB  图创 Interlib (Solr JSON, then /api/holding)
#   溪岭市图书馆东湖分馆   XL-DH        the same Interlib, only branch DH's copies
#   溪岭市公共图书馆联合书目 XL-LIBSYS  汇文 Libsys (search, detail, one holdings page per tab)
#   溪岭市少年儿童图书馆   XL-ILAS      ILAS (bookDetail with inList and outList)
#   溪岭大学图书馆         XL-LIBSTAR   图星 LibStar
#   溪岭市柳湾区图书馆     XL-TCC       图创 tcc-opac
#
# Search for 星河渡口 (ISBN 9787998800126) and choose one of them.
#
#   bash scripts/run-with-opac-standin.sh [application arguments…]
#
# It uses a data folder of its own, so run.sh's database stays as it was.
# LENDWISE_SERVER_DATA  the server's data folder (default: ~/.local/share/lendwise-server-opac)
# LENDWISE_BUILD_DIR    the build folder (default: build)
# LENDWISE_SKIP_BUILD=1 use what is built already
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LENDWISE_BUILD_DIR:-$root/build}"
data="${LENDWISE_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/lendwise-server-opac}"
server_bin="$build/service/lendwise-server"
standin_bin="$build/tests/service/lendwise-opac-standin"

say() { printf 'run-with-opac-standin.sh: %s\n' "$*" >&2; }
# shellcheck source=run-common.sh
source "$root/scripts/run-common.sh"

build_lendwise
if [ "${LENDWISE_SKIP_BUILD:-0}" != 1 ]; then
  cmake --build "$build" --target lendwise-opac-standin -j "$(nproc 2>/dev/null || echo 2)"
fi
if [ ! -x "$standin_bin" ]; then
  say "$standin_bin is missing: build the target lendwise-opac-standin (the tests must be on)"
  exit 1
fi

work="$(mktemp -d -t lendwise-opac.XXXXXX)"
standin_pid=""
stop_standin() {
  if [ -n "$standin_pid" ] && kill -0 "$standin_pid" 2>/dev/null; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_standin EXIT
trap 'exit 130' INT TERM

# The stand-in picks a free port and says which.
"$standin_bin" >"$work/standin.out" &
standin_pid=$!
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's|^listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$work/standin.out")"
  [ -n "$port" ] && break
  if ! kill -0 "$standin_pid" 2>/dev/null; then
    say "the stand-in did not start"
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  say "the stand-in did not say its port"
  exit 1
fi
say "the web catalogue stand-in serves http://127.0.0.1:$port"

ensure_sample_database "$data"
# The six libraries' sources, with this run's port (an upsert: the rest stays).
sed "s/@PORT@/$port/g" "$root/service/sample/opac/libraries.json" >"$work/libraries.json"
"$server_bin" import "$work/libraries.json" --data-dir "$data" --no-covers >/dev/null
say "XL-INTERLIB, XL-DH, XL-LIBSYS, XL-ILAS, XL-LIBSTAR and XL-TCC answer from the stand-in;" \
    "try: $server_bin probe XL-LIBSYS 9787998800126 --data-dir $data"

status=0
LENDWISE_SKIP_BUILD=1 LENDWISE_SERVER_DATA="$data" LENDWISE_BUILD_DIR="$build" \
  bash "$root/scripts/run.sh" "$@" || status=$?
exit "$status"
