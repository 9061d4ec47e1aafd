#!/bin/bash
# A manual page documents exactly the options the command's --help lists: an option added to
# the command, or one dropped from it, fails here until the page follows. Qt's --help-all is
# left out. Options are read from the page's .TP item heads only, not from its prose.
# usage: man_options.sh PAGE BINARY [COMMAND...]   (each COMMAND's own --help is read too)
set -euo pipefail
page=$1 binary=$2; shift 2

help_options() { # ARGUMENTS...
  local text
  text=$(QT_QPA_PLATFORM=offscreen "$binary" "$@" --help)
  grep -E '^  -' <<<"$text" | sed -E 's/^ +//; s/  .*//; s/ <[^>]*>//g' | tr ',' '\n' \
    | sed -E 's/^ +//; s/ .*//' | grep -E '^-' || true
}
from_help=$( { help_options; for command in "$@"; do help_options "$command"; done; } \
             | grep -vx -- '--help-all' | sort -u)
from_page=$(awk 'head { print; head = 0 } /^\.TP/ { head = 1 }' "$page" \
            | grep -oE '\\-(\\-[a-z0-9]+)+|\\-[a-zA-Z]\b' | sed 's/\\-/-/g' | sort -u)

fail=0
missing=$(comm -23 <(echo "$from_help") <(echo "$from_page"))
extra=$(comm -13 <(echo "$from_help") <(echo "$from_page"))
[[ -z $missing ]] || { echo "$(basename "$page") does not document:" $missing; fail=1; }
[[ -z $extra ]] || { echo "$(basename "$page") documents options the command lacks:" $extra; fail=1; }
[[ $fail == 1 ]] || echo "$(basename "$page"): $(wc -l <<<"$from_help") options, all documented"
exit $fail
