#!/bin/bash
# Debian's own checker over both packages: no error and no warning. Informational tags and
# pedantic ones are shown but do not fail.
# usage: lintian.sh OUT_DIR
set -euo pipefail
out=$1
debs=("$out"/lendwise_*.deb "$out"/lendwise-server_*.deb)
for deb in "${debs[@]}"; do
  [[ -f $deb ]] || { echo "no package $deb"; exit 1; }
done
lintian --fail-on error,warning --display-info --tag-display-limit 0 "${debs[@]}"
