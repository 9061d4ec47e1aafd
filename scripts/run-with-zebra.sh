#!/usr/bin/env bash
# Like run.sh, and also starts a local Zebra (Z39.50 and SRU on one loopback port)
# indexed from service/sample/marc/, so that three sample libraries answer live from a
# library system instead of from imported copies:
#
#   深圳图书馆 SZL  Z39.50, MARC21 with Koha 952 items
#   广州图书馆 GZL  SRU 2.0, MARC21 with Koha 952 items
#   上海图书馆 SHL  Z39.50, CNMARC in GB18030 with 905 holdings
#
#   bash scripts/run-with-zebra.sh [application arguments…]
#
# It uses a data folder of its own, so run.sh's database stays as it was.
# LENDWISE_SERVER_DATA  the server's data folder (default: ~/.local/share/lendwise-server-zebra)
# LENDWISE_ZEBRA_PORT   Zebra's port on 127.0.0.1 (default: 9210)
# LENDWISE_BUILD_DIR    the build folder (default: build)
# LENDWISE_SKIP_BUILD=1 use what is built already
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LENDWISE_BUILD_DIR:-$root/build}"
data="${LENDWISE_SERVER_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/lendwise-server-zebra}"
port="${LENDWISE_ZEBRA_PORT:-9210}"
server_bin="$build/service/lendwise-server"

say() { printf 'run-with-zebra.sh: %s\n' "$*" >&2; }
# shellcheck source=run-common.sh
source "$root/scripts/run-common.sh"

build_lendwise

for tool in zebraidx zebrasrv yaz-marcdump; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    say "$tool is missing: install the Debian packages idzebra-2.0 and yaz (scripts/install-deps.sh)"
    exit 1
  fi
done
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  say "something already listens on 127.0.0.1:$port; choose another LENDWISE_ZEBRA_PORT"
  exit 1
fi

# Zebra's register lives in a temporary folder, indexed afresh on every start (a second).
zebra="$(mktemp -d -t lendwise-zebra.XXXXXX)"
zebra_pid=""
stop_zebra() {
  if [ -n "$zebra_pid" ] && kill -0 "$zebra_pid" 2>/dev/null; then
    kill "$zebra_pid" 2>/dev/null || true
    wait "$zebra_pid" 2>/dev/null || true
  fi
  rm -rf "$zebra"
}
trap stop_zebra EXIT
trap 'exit 130' INT TERM

# The configuration the tests use (ICU indexes that search Chinese one character at a
# time, SRU with the CQL map, MARC21 in "lib" and GB18030 CNMARC in "cnlib").
for f in zebra.cfg cjk.idx words-cjk.xml phrases-cjk.xml dom-marc21.xml dom-cnmarc.xml \
         marc21-index.xsl cnmarc-index.xsl marc21-opacxml.xsl cnmarc-opacxml.xsl yazgfs.xml; do
  cp "$root/tests/service/zebra/$f" "$zebra/"
done
mkdir -p "$zebra/data/register" "$zebra/data/shadow" "$zebra/data/lock" "$zebra/data/tmp"
yaz-marcdump -i marcxml -o marc "$root/service/sample/marc/marc21.xml" >"$zebra/marc21.mrc"
yaz-marcdump -i marcxml -o marc -f utf-8 -t gb18030 "$root/service/sample/marc/cnmarc.xml" >"$zebra/cnmarc.mrc"
(
  cd "$zebra"
  zebraidx -l index.log init
  zebraidx -l index.log -g marc21 update marc21.mrc
  zebraidx -l index.log -g cnmarc update cnmarc.mrc
  zebraidx -l index.log commit
) || { say "zebraidx failed:"; cat "$zebra/index.log" >&2; exit 1; }

(cd "$zebra" && exec zebrasrv -T -f yazgfs.xml -l zebrasrv.log "tcp:127.0.0.1:$port") &
zebra_pid=$!
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  if ! kill -0 "$zebra_pid" 2>/dev/null; then
    say "zebrasrv did not start:"
    cat "$zebra/zebrasrv.log" >&2 || true
    exit 1
  fi
  sleep 0.1
done
say "Zebra serves Z39.50 and SRU on 127.0.0.1:$port (databases lib and cnlib)"

ensure_sample_database "$data"
# The three libraries' sources, with this run's port (an upsert: the rest stays).
sed "s/@PORT@/$port/g" "$root/service/sample/marc/libraries.json" >"$zebra/libraries.json"
"$server_bin" import "$zebra/libraries.json" --data-dir "$data" --no-covers >/dev/null
say "SZL (Z39.50), GZL (SRU) and SHL (Z39.50, CNMARC) answer from Zebra;" \
    "try: $server_bin probe SZL 9787506365437 --data-dir $data"

status=0
LENDWISE_SKIP_BUILD=1 LENDWISE_SERVER_DATA="$data" LENDWISE_BUILD_DIR="$build" \
  bash "$root/scripts/run.sh" "$@" || status=$?
exit "$status"
