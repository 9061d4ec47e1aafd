#!/bin/bash
# Checks the DEB's control fields and contents. The QML modules it must depend on are read
# from the application's own QML imports, so a new import without a new dependency fails here.
# usage: check_deb.sh OUT_DIR QML_SOURCE_DIR
set -euo pipefail
out=$1 qml_dir=$2
deb=$(echo "$out"/lendwise_*.deb)
[[ -f $deb ]] || { echo "no package in $out"; exit 1; }

fail=0
[[ $(dpkg-deb -f "$deb" Package) == lendwise ]] || { echo "package is not named lendwise"; fail=1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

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
# Icons are SVG and covers may be WebP or TIFF; every label is Chinese; the backend makes
# its certificate with the openssl tool. libqt6quick6 and libc6 come from dpkg-shlibdeps.
needed+=(libqt6svg6 qt6-image-formats-plugins fonts-noto-cjk openssl libqt6quick6 libc6)

for pkg in "${needed[@]}"; do
  if ! grep -qE "(^|, )$pkg( |,|$)" <<<"$depends"; then
    echo "Depends lacks $pkg"; fail=1
  fi
done

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/lendwise ./usr/bin/lendwise-server \
            ./usr/share/applications/io.github.lendwise.Lendwise.desktop \
            ./usr/share/metainfo/io.github.lendwise.Lendwise.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/io.github.lendwise.Lendwise.svg \
            ./usr/share/icons/hicolor/256x256/apps/io.github.lendwise.Lendwise.png \
            ./usr/share/lendwise-server/sample/catalogue.json \
            ./usr/share/doc/lendwise/copyright; do
  grep -qxF "$path" <<<"$contents" || { echo "package lacks $path"; fail=1; }
done
# The embedded Lucide symbols carry their licence notice into the package.
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/lendwise/copyright 2>/dev/null \
  | grep -q 'Lucide Icons and Contributors' || { echo "the copyright file lacks the Lucide notice"; fail=1; }
exit $fail
