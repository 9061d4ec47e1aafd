#!/bin/bash
# Builds the two DEBs (lendwise and lendwise-server) from the build tree into OUT_DIR (emptied
# first); the package checks use them.
# usage: build_deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
if ! cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
for name in lendwise lendwise-server; do
  debs=("$out"/${name}_*.deb)
  [[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { echo "expected one ${name}_*.deb in $out"; ls "$out"; exit 1; }
  echo "built ${debs[0]}"
done
