#!/usr/bin/env bash
# Builds Lendwise and runs every test headless, installing what the build needs first.
# Usage: scripts/test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"

# Tests pick their own display (offscreen, or an Xvfb they start) and their own D-Bus bus;
# keep them away from whatever the calling session has.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/screenshots"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900
