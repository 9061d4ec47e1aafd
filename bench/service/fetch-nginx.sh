#!/usr/bin/env bash
# Unpacks Debian's nginx into DIR for bench_service_vs_nginx, the peer it measures against.
# Only the package's files are taken (dpkg-deb -x): nothing is installed on the machine,
# no service is started, and the README's run and test commands never call this.
# Usage: fetch-nginx.sh DIR
set -euo pipefail
dir=$1
if [[ -x "$dir/usr/sbin/nginx" ]]; then
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download nginx >/dev/null 2>&1) || {
  echo "fetch-nginx.sh: apt-get download nginx failed" >&2
  exit 1
}
mkdir -p "$dir"
dpkg-deb -x "$work"/nginx_*.deb "$dir"
"$dir/usr/sbin/nginx" -v
