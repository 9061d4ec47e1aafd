#!/usr/bin/env bash
# Builds an optimised tree and runs every benchmark; each prints "figure: NAME = VALUE UNIT".
# Usage: scripts/bench.sh [BUILD_DIR]   (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)"

unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=offscreen
status=0
while IFS= read -r bench; do
  echo "# $(basename "$bench")"
  "$bench" || { echo "# $(basename "$bench") failed" >&2; status=1; }
done < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
exit $status
