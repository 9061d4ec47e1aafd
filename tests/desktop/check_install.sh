#!/bin/bash
# Installs the build tree into a temporary DESTDIR under /usr and checks the layout a
# desktop needs: every expected file, runnable binaries, a desktop entry whose Exec and
# Icon resolve inside the installed tree, and a 256x256 raster icon.
# usage: check_install.sh BUILD_DIR RELATIVE_PATH...   (paths relative to /usr)
set -euo pipefail
build=$1; shift
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"

fail=0
for path in "$@"; do
  if [[ ! -e $root/usr/$path ]]; then
    echo "missing after install: /usr/$path"; fail=1
  elif [[ $path == bin/* && ! -x $root/usr/$path ]]; then
    echo "not executable: /usr/$path"; fail=1
  fi
done

desktop=$root/usr/share/applications/io.github.lendwise.Lendwise.desktop
if [[ -f $desktop ]]; then
  desktop-file-validate "$desktop" || fail=1
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
  [[ -x $root/usr/bin/$exec_name ]] || { echo "Exec=$exec_name is not an installed binary"; fail=1; }
  [[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg ]] \
    || { echo "Icon=$icon_name has no scalable icon"; fail=1; }
  appstreamcli validate --no-net \
    "$root/usr/share/metainfo/io.github.lendwise.Lendwise.metainfo.xml" >/dev/null || { echo "installed metainfo does not validate"; fail=1; }
fi

# D-Bus activation: the entry says so, and the bus's service file starts the installed binary
# under the entry's own name.
service=$root/usr/share/dbus-1/services/io.github.lendwise.Lendwise.service
if [[ -f $desktop ]]; then
  grep -qx 'DBusActivatable=true' "$desktop" || { echo "the desktop entry is not DBusActivatable"; fail=1; }
  if [[ -f $service ]]; then
    grep -qx 'Name=io.github.lendwise.Lendwise' "$service" || { echo "the D-Bus service file names another bus name"; fail=1; }
    service_exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$service")
    [[ $service_exec == /* && -x $root$service_exec ]] \
      || { echo "the D-Bus service file's Exec=$service_exec is not an installed binary"; fail=1; }
  fi
fi

png=$root/usr/share/icons/hicolor/256x256/apps/io.github.lendwise.Lendwise.png
if [[ -f $png ]]; then
  # The PNG header: 8-byte signature, IHDR length and tag, then big-endian width and height.
  read -r -a size <<<"$(od -An -tu1 -j16 -N8 "$png")"
  width=$(( (size[0] << 24) | (size[1] << 16) | (size[2] << 8) | size[3] ))
  height=$(( (size[4] << 24) | (size[5] << 16) | (size[6] << 8) | size[7] ))
  [[ $width == 256 && $height == 256 ]] || { echo "the PNG icon is ${width}x${height}, not 256x256"; fail=1; }
fi

exit $fail
