#!/bin/bash
# The real program speaks the language its environment asks for: each case is a set of locale
# variables and the one-line message for a server address without https, which the program
# prints before it opens a window.
# usage: app_language.sh LENDWISE
set -euo pipefail
binary=$1
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT

fail=0
expect() { # EXPECTED VARIABLES...
  local expected=$1 got status
  shift
  set +e
  env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$@" \
      "$binary" --server http://books.example 2>"$runtime/err" >/dev/null
  status=$?
  set -e
  got=$(grep -v '^QStandardPaths' "$runtime/err" || true)
  if [[ $got != "$expected" || $status != 2 ]]; then
    echo "with $*: status $status, “$got”, expected status 2, “$expected”"
    fail=1
  fi
}

sc='服务器地址必须使用 https：http://books.example'
tc='伺服器位址必須使用 https：http://books.example'
en='The server address must use https: http://books.example'
expect "$sc"
expect "$sc" LANG=C.UTF-8
expect "$sc" LANG=zh_CN.UTF-8
expect "$tc" LANG=zh_TW.UTF-8
expect "$tc" LANG=zh_HK.UTF-8
expect "$en" LANG=en_GB.UTF-8
expect "$en" LANG=de_DE.UTF-8
expect "$en" LANGUAGE=en:zh_TW LANG=zh_TW.UTF-8
expect "$tc" LC_MESSAGES=zh_TW.UTF-8 LANG=en_US.UTF-8
expect "$en" LC_ALL=en_US.UTF-8 LC_MESSAGES=zh_TW.UTF-8

# --help answers without a display, in the same language.
help=$(env -i PATH="$PATH" HOME="$runtime" LANG=en_US.UTF-8 "$binary" --help)
grep -q 'Backend server address' <<<"$help" || { echo "--help in English lacks its option texts"; fail=1; }

[[ $fail == 1 ]] || echo "every case in its language"
exit $fail
