#!/bin/bash
# Builds the DEB from the build tree into OUT_DIR (emptied first); the package checks use it.
# usage: build_deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
if ! cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
debs=("$out"/lendwise_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { echo "expected one lendwise_*.deb in $out"; ls "$out"; exit 1; }
echo "built ${debs[0]}"
