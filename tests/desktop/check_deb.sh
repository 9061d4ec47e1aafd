#!/bin/bash
# Checks the two DEBs' control fields and contents. The QML modules lendwise must depend on
# are read from the application's own QML imports, so a new import without a new dependency
# fails here.
# usage: check_deb.sh OUT_DIR QML_SOURCE_DIR
set -euo pipefail
out=$1 qml_dir=$2
deb=$(echo "$out"/lendwise_*.deb)
server_deb=$(echo "$out"/lendwise-server_*.deb)
[[ -f $deb && -f $server_deb ]] || { echo "no packages in $out"; exit 1; }

fail=0
[[ $(dpkg-deb -f "$deb" Package) == lendwise ]] || { echo "package is not named lendwise"; fail=1; }
[[ $(dpkg-deb -f "$server_deb" Package) == lendwise-server ]] || { echo "package is not named lendwise-server"; fail=1; }
depends=$(dpkg-deb -f "$deb" Depends)
server_depends=$(dpkg-deb -f "$server_deb" Depends)
echo "lendwise Depends: $depends"
echo "lendwise-server Depends: $server_depends"

# Debian names a QML module's package after its URI: QtQuick.Controls → qml6-module-qtquick-controls.
# The styles ship inside the Controls package; QtQml and QtQml.Models ship inside libqt6qml6.
mapfile -t uris < <(grep -rhoE '^\s*import\s+Qt[A-Za-z0-9.]*' --include='*.qml' "$qml_dir" \
                    | awk '{print $2}' | sort -u)
needed=()
for uri in "${uris[@]}"; do
  case $uri in
    QtQml|QtQml.Models) continue ;;
    QtQuick.Controls.*) uri=QtQuick.Controls ;;
  esac
  needed+=("qml6-module-$(tr 'A-Z.' 'a-z-' <<<"$uri")")
done
# Imported by the modules above rather than by our QML.
needed+=(qml6-module-qtquick-templates qml6-module-qtqml-workerscript)
# Icons are SVG and covers may be WebP or TIFF; every label is Chinese. libqt6quick6 and
# libc6 come from dpkg-shlibdeps.
needed+=(libqt6svg6 qt6-image-formats-plugins fonts-noto-cjk libqt6quick6 libc6)
# The server converts traditional characters with OpenCC's tables and makes its certificate
# with the openssl tool.
server_needed=(libopencc1.1 libopencc-data openssl libqt6network6 libc6)

lacks() { # DEPENDS PACKAGE...
  local depends=$1; shift
  for pkg in "$@"; do
    grep -qE "(^|, )$pkg( |,|$)" <<<"$depends" || { echo "Depends lacks $pkg"; fail=1; }
  done
}
lacks "$depends" "${needed[@]}"
lacks "$server_depends" "${server_needed[@]}"
# The application does not drag the server in, nor the server a desktop: no Qt GUI module,
# so no X, Mesa or GTK on a minimal system.
grep -q 'qml6-module' <<<"$server_depends" && { echo "lendwise-server depends on QML modules"; fail=1; }
grep -qE 'libqt6(gui|widgets|opengl|quick)' <<<"$server_depends" \
  && { echo "lendwise-server depends on a Qt GUI module"; fail=1; }

# The server's maintainer scripts, the Debian way.
server_control=$(mktemp -d)
dpkg-deb -e "$server_deb" "$server_control"
for script in postinst prerm postrm; do
  [[ -x $server_control/$script ]] || { echo "lendwise-server has no executable $script"; fail=1; }
done
grep -q "deb-systemd-helper enable 'lendwise-server.socket'" "$server_control/postinst" \
  && grep -q "deb-systemd-invoke start 'lendwise-server.socket'" "$server_control/postinst" \
  || { echo "postinst does not enable and start the socket"; fail=1; }
grep -q "stop 'lendwise-server.socket'" "$server_control/prerm" || { echo "prerm does not stop the socket"; fail=1; }
grep -q 'rm -rf /var/lib/lendwise-server' "$server_control/postrm" \
  || { echo "postrm does not remove the state folder on purge"; fail=1; }
for script in postinst prerm postrm; do
  sh -n "$server_control/$script" || { echo "$script is not valid sh"; fail=1; }
done
rm -rf "$server_control"

# Pipelines into grep -q or head could end their writer by SIGPIPE, which pipefail turns into a
# failure (or, after &&, a check that never fires); so outputs are kept in variables first.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
server_contents=$(dpkg-deb -c "$server_deb" | awk '{print $NF}')
has() { # CONTENTS PATH...
  local contents=$1; shift
  for path in "$@"; do
    grep -qxF "$path" <<<"$contents" || { echo "a package lacks $path"; fail=1; }
  done
}
has "$contents" ./usr/bin/lendwise \
    ./usr/share/applications/io.github.lendwise.Lendwise.desktop \
    ./usr/share/metainfo/io.github.lendwise.Lendwise.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/io.github.lendwise.Lendwise.svg \
    ./usr/share/icons/hicolor/256x256/apps/io.github.lendwise.Lendwise.png \
    ./usr/share/dbus-1/services/io.github.lendwise.Lendwise.service \
    ./usr/share/man/man1/lendwise.1.gz \
    ./usr/share/doc/lendwise/copyright ./usr/share/doc/lendwise/changelog.gz
has "$server_contents" ./usr/bin/lendwise-server \
    ./usr/share/lendwise-server/sample/catalogue.json \
    ./usr/share/doc/lendwise-server/README.Debian ./usr/lib/sysusers.d/lendwise-server.conf \
    ./usr/share/man/man1/lendwise-server.1.gz \
    ./usr/share/doc/lendwise-server/copyright ./usr/share/doc/lendwise-server/changelog.gz
grep -q 'bin/lendwise-server$' <<<"$contents" && { echo "lendwise holds the server"; fail=1; }
grep -q 'bin/lendwise$' <<<"$server_contents" && { echo "lendwise-server holds the application"; fail=1; }
for unit in lendwise-server.service lendwise-server.socket; do
  if [[ -f $qml_dir/../packaging/$unit ]]; then
    has "$server_contents" ./usr/lib/systemd/system/$unit
  fi
done

# The changelog's newest entry is the packages' version.
for d in "$deb" "$server_deb"; do
  version=$(dpkg-deb -f "$d" Version)
  name=$(dpkg-deb -f "$d" Package)
  entry=$(dpkg-deb --fsys-tarfile "$d" | tar -xOf - "./usr/share/doc/$name/changelog.gz" | gzip -dc | sed -n 1p)
  [[ $entry == "lendwise ($version) "* ]] || { echo "$name $version: the changelog starts with '$entry'"; fail=1; }
done

# Hardened binaries: a read-only relocation table bound at start, and fortified libc calls.
# As Debian's checker judges it: a binary that calls a libc function with a checked variant
# (other than the memory copies, often proven safe at compile time) must call some checked
# one. The application prints through fprintf, so it must call at least __fprintf_chk or
# another. readelf's output is kept before grep reads it: grep -q leaving early would end
# readelf by SIGPIPE and, under pipefail, fail a check that holds.
# The C library the compiler links against, for the functions that have a checked variant.
libc=$(c++ -print-file-name=libc.so.6)
checked=$(readelf --dyn-syms -W "$libc" | grep -oE '__[a-z0-9_]+_chk@' | sed -E 's/^__(.*)_chk@$/\1/' \
          | grep -vxE 'w?mem(cpy|move|set)' | sort -u)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
dpkg -x "$server_deb" "$root"
for binary in "$root/usr/bin/lendwise" "$root/usr/bin/lendwise-server"; do
  name=$(basename "$binary")
  headers=$(readelf -lW "$binary")
  dynamic=$(readelf -dW "$binary")
  imports=$(readelf --dyn-syms -W "$binary" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}' | sort -u)
  grep -q 'GNU_RELRO' <<<"$headers" || { echo "$name has no RELRO segment (-z relro)"; fail=1; }
  grep -qE 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || { echo "$name is not bound at start (-z now)"; fail=1; }
  fortified=$(grep -oE '^__[a-z0-9_]+_chk$' <<<"$imports" || true)
  unfortified=$(comm -12 <(echo "$imports") <(echo "$checked") | tr '\n' ' ')
  if [[ -n $unfortified && -z $fortified ]]; then
    echo "$name calls $unfortified unfortified and no checked variant (-D_FORTIFY_SOURCE)"; fail=1
  fi
  if [[ $name == lendwise && -z $fortified ]]; then
    echo "$name calls no fortified libc function (-D_FORTIFY_SOURCE)"; fail=1
  fi
done
# Both packages are published under the Apache License 2.0 and point at Debian's copy of it.
for name in lendwise lendwise-server; do
  grep -q 'Apache License, Version 2.0' "$root/usr/share/doc/$name/copyright" \
    && grep -q '/usr/share/common-licenses/Apache-2.0' "$root/usr/share/doc/$name/copyright" \
    || { echo "$name's copyright file does not state the Apache License 2.0"; fail=1; }
done
# The embedded Lucide symbols carry their licence notice into the package.
grep -q 'Lucide Icons and Contributors' "$root/usr/share/doc/lendwise/copyright" \
  || { echo "the copyright file lacks the Lucide notice"; fail=1; }
grep -q 'Lucide' "$root/usr/share/doc/lendwise-server/copyright" \
  && { echo "the server's copyright file names the symbols only the application holds"; fail=1; }
exit $fail
