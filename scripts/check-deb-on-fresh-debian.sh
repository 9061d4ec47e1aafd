#!/usr/bin/env bash
# Installs the DEB into a fresh Debian 12 (debootstrap, minbase, no recommended packages) and
# checks that the server imports the packaged sample catalogue and that the application starts
# against it and fills its cover cache. Needs root and Debian's package mirror; not part of CI.
# Usage: check-deb-on-fresh-debian.sh path/to/lendwise_*.deb
set -euo pipefail
deb=$(realpath "${1:?DEB file}")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d /tmp/lendwise-debian12.XXXXXX)
cleanup() { umount "$root/proc" 2>/dev/null || true; rm -rf "$root"; }
trap cleanup EXIT

command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount --bind /proc "$root/proc"
cp "$deb" "$root/tmp/lendwise.deb"
chroot "$root" bash -euc '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends /tmp/lendwise.deb >/dev/null
  lendwise --version
  mkdir -p /tmp/srv
  lendwise-server import /usr/share/lendwise-server/sample/catalogue.json --data-dir /tmp/srv
  lendwise-server --listen 127.0.0.1:0 --data-dir /tmp/srv >/tmp/srv.log 2>&1 &
  server=$!
  for _ in $(seq 50); do grep -q "^listening on " /tmp/srv.log && break; sleep 0.2; done
  url=$(sed -n "s/^listening on //p" /tmp/srv.log)
  QT_QPA_PLATFORM=offscreen timeout 10 lendwise --server "$url" --ca-file /tmp/srv/tls/server.crt || [ $? -eq 124 ]
  covers=$(ls /root/.cache/Lendwise/RecommendationCovers | wc -l)
  kill $server
  echo "covers cached: $covers"
  [ "$covers" -gt 0 ]
'
echo "the DEB installs and runs on a fresh Debian 12"
