#!/usr/bin/env bash
# Every QML file of the application through qmllint, with the build's QML modules on the import
# path. Any warning fails; qmllint's notes ("Info") do not.
# Usage: qmllint.sh QMLLINT SOURCE_DIR BUILD_DIR
set -uo pipefail
qmllint=$1
source_dir=$2
build_dir=$3

mapfile -t files < <(find "$source_dir/src" -name '*.qml' | sort)
if [ "${#files[@]}" -eq 0 ]; then
    echo "no QML files under $source_dir/src" >&2
    exit 1
fi
imports=()
for dir in src/model src/covers src/window/icons src/detail src/window; do
    imports+=(-I "$build_dir/$dir")
done

output=$("$qmllint" "${imports[@]}" "${files[@]}" 2>&1)
status=$?
if [ "$status" -ne 0 ] || grep -q '^Warning' <<<"$output"; then
    grep -A2 '^Warning' <<<"$output"
    echo "qmllint: warnings in the QML files above (exit status $status)" >&2
    exit 1
fi
echo "qmllint: ${#files[@]} files, no warnings"
