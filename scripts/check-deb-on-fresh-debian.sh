#!/usr/bin/env bash
# Installs the two DEBs into a fresh Debian 12 (debootstrap minbase, no recommended packages)
# as a new user would, and checks that they work together with no arguments:
#  - lendwise-server alone pulls at most 40 packages (no X, Mesa or GTK), creates its user,
#    enables its socket and leaves a readable state folder;
#  - the first steps of README.Debian work: the catalogue is imported as the service user, and
#    the socket (systemd-socket-activate, standing in for lendwise-server.socket, since a chroot
#    runs no systemd) starts the server with the unit's own ExecStart, user and umask;
#  - lendwise, opened by a desktop user with no arguments, trusts the published certificate
#    for the default address and fills its cover cache;
#  - purging lendwise-server removes its state folder.
# Needs root and Debian's package mirror; not part of CI.
# Usage: check-deb-on-fresh-debian.sh DIR-WITH-BOTH-DEBS [ROOT-FOLDER]
set -euo pipefail
debs=$(realpath "${1:?folder with lendwise_*.deb and lendwise-server_*.deb}")
app_deb=$(echo "$debs"/lendwise_*.deb)
server_deb=$(echo "$debs"/lendwise-server_*.deb)
[[ -f $app_deb && -f $server_deb ]] || { echo "no lendwise and lendwise-server DEBs in $debs"; exit 1; }
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
# A folder on a disk that allows device nodes and executables (a tmpfs /tmp may not).
root=${2:-$(mktemp -d "$PWD/fresh-debian12.XXXXXX")}
# mktemp makes it 0700: the root of a system its own users (the server's, the reader) can enter.
chmod 0755 "$root"
max_server_packages=40
cleanup() {
  for m in dev/pts dev proc; do umount "$root/$m" 2>/dev/null || true; done
  [[ -n ${KEEP_ROOT:-} ]] || rm -rf "$root"
}
trap cleanup EXIT

command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap
[[ -x $root/usr/bin/apt-get ]] || debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$app_deb" "$root/tmp/lendwise.deb"
cp "$server_deb" "$root/tmp/lendwise-server.deb"

chroot "$root" bash -euo pipefail -c '
  export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8
  apt-get update -qq
  # A root kept from an earlier run (KEEP_ROOT=1) starts again from what debootstrap left.
  for p in lendwise lendwise-server systemd; do apt-get purge -y -qq $p >/dev/null 2>&1 || true; done
  apt-get autoremove --purge -y -qq >/dev/null 2>&1 || true
  userdel --remove reader 2>/dev/null || true
  before=$(dpkg-query -W -f="\${Package}\n" | sort)
  apt-get install -y -qq --no-install-recommends /tmp/lendwise-server.deb >/dev/null
  after=$(dpkg-query -W -f="\${Package}\n" | sort)
  pulled=$(comm -13 <(echo "$before") <(echo "$after"))
  count=$(grep -c . <<<"$pulled" || true)
  echo "lendwise-server pulled $count packages:" $pulled
  if grep -qE "^(libx11-|libxcb|libgl1|libglx|libegl|libgbm|libdrm|libgtk|libqt6gui|mesa-)" <<<"$pulled"; then
    echo "lendwise-server pulled a GUI library"; exit 1
  fi
  [ "$count" -le '"$max_server_packages"' ] || { echo "more than '"$max_server_packages"' packages"; exit 1; }

  # The maintainer scripts: the user, the state folder readable by all, the socket enabled.
  getent passwd lendwise-server >/dev/null || { echo "postinst made no lendwise-server user"; exit 1; }
  [ "$(stat -c "%U %a" /var/lib/lendwise-server)" = "lendwise-server 755" ] \
    || { echo "/var/lib/lendwise-server: $(stat -c "%U %a" /var/lib/lendwise-server)"; exit 1; }
  if command -v deb-systemd-helper >/dev/null; then
    [ -L /etc/systemd/system/sockets.target.wants/lendwise-server.socket ] \
      || { echo "postinst did not enable lendwise-server.socket"; exit 1; }
  fi

  # README.Debian, step 1: the catalogue, imported as the service user.
  runuser -u lendwise-server -- lendwise-server import /usr/share/lendwise-server/sample/catalogue.json \
    --data-dir /var/lib/lendwise-server

  # The socket: the address of lendwise-server.socket; the service: its ExecStart, User= and UMask=.
  apt-get install -y -qq --no-install-recommends systemd >/dev/null
  listen=$(sed -n "s/^ListenStream=//p" /usr/lib/systemd/system/lendwise-server.socket)
  exec_start=$(sed -n "s/^ExecStart=//p" /usr/lib/systemd/system/lendwise-server.service)
  grep -qx "UMask=0077" /usr/lib/systemd/system/lendwise-server.service
  (umask 077; exec systemd-socket-activate -l "$listen" \
     setpriv --reuid=lendwise-server --regid=lendwise-server --init-groups -- $exec_start) >/tmp/srv.log 2>&1 &
  socket=$!
  for _ in $(seq 50); do grep -q "Listening on" /tmp/srv.log && break; sleep 0.1; done

  apt-get install -y -qq --no-install-recommends /tmp/lendwise.deb >/dev/null
  lendwise --version
  useradd --create-home reader
  # The application as the menu opens it: no arguments, a desktop user, nothing configured.
  status=0
  runuser -u reader -- env HOME=/home/reader XDG_RUNTIME_DIR=/tmp QT_QPA_PLATFORM=offscreen \
    timeout 20 lendwise >/tmp/app.log 2>&1 || status=$?
  [ $status -eq 124 ] || { echo "lendwise ended with status $status"; cat /tmp/app.log; exit 1; }
  kill $socket 2>/dev/null || true
  echo "--- server"; cat /tmp/srv.log
  [ -r /var/lib/lendwise-server/public/server.crt ] || { echo "no published certificate"; exit 1; }
  if grep -a "PRIVATE KEY" /var/lib/lendwise-server/public/server.crt; then echo "the key was published"; exit 1; fi
  [ "$(stat -c %a /var/lib/lendwise-server/tls)" = 700 ] || { echo "the key folder is not private"; exit 1; }
  if grep -q "无法建立安全连接" /tmp/app.log; then echo "the application did not trust the server"; cat /tmp/app.log; exit 1; fi
  covers=$(ls /home/reader/.cache/Lendwise/RecommendationCovers 2>/dev/null | wc -l)
  echo "covers cached by the application: $covers"
  [ "$covers" -gt 0 ] || { echo "--- application"; cat /tmp/app.log; exit 1; }

  # Removal keeps the data; purge removes the state folder.
  apt-get remove -y -qq lendwise-server >/dev/null
  [ -d /var/lib/lendwise-server ] || { echo "remove deleted the state folder"; exit 1; }
  apt-get purge -y -qq lendwise-server >/dev/null
  [ ! -e /var/lib/lendwise-server ] || { echo "purge left /var/lib/lendwise-server"; exit 1; }
'
echo "both DEBs install on a fresh Debian 12 and work together with no arguments"
