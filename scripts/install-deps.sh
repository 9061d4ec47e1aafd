#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Lendwise need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git openssl ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-httpserver-dev qt6-websockets-dev qt6-svg-dev qt6-image-formats-plugins
  libqt6svg6 qt6-l10n-tools qt6-tools-dev-tools qt6-tools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qttest qml6-module-qtquick-dialogs
  qml6-module-qt5compat-graphicaleffects qml6-module-qt-labs-platform
  qml6-module-qtqml qml6-module-qtqml-models
  qcoro-qt6-dev libsqlite3-dev sqlite3 libopencc-dev opencc unicode-data libsimdjson-dev libsystemd-dev libssl-dev
  libnghttp2-dev
  postgresql-15 libpq-dev
  fonts-noto-cjk fonts-noto-cjk-extra fonts-dejavu-core
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-dbus python3-gi
  xdotool xclip imagemagick wrk
  clang-14 libclang-rt-14-dev llvm-14
  desktop-file-utils appstream dpkg-dev fakeroot file libglib2.0-bin lintian systemd zlib1g-dev
  yaz libyaz-dev idzebra-2.0 libxml2-dev
  qt6-positioning-dev libqt6positioning6-plugins python3-dbusmock
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
