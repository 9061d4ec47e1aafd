#!/usr/bin/env bash
# Builds the response readers with clang-14 + libFuzzer + ASan/UBSan and fuzzes one target for
# a bounded time, starting from real answers.
# Usage: run-fuzz.sh BUILD_DIR [SECONDS] [TARGET]   (TARGET: fuzz_responses, fuzz_differential or
# fuzz_records)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build directory}
seconds=${2:-60}
target=${3:-fuzz_responses}
mkdir -p "$build"
# Both targets share one build; runs started side by side take turns building it.
(
  flock 9
  cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build"
) 9>"$build/.build-lock"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir "$corpus/in"
if [ "$target" = fuzz_records ]; then
  # Real records: the test fixtures, the crash record and the samples one record a file,
  # as MARCXML and as ISO2709 (MARC21 in UTF-8, CNMARC in GB18030).
  cp "$root"/tests/fuzz/record-seeds/* "$root"/tests/service/marc/*.xml "$corpus/in"/
  yaz-marcdump -i marcxml -o marcxml -L 40 -s "$corpus/in/marc21-xml-" -C 1 "$root/service/sample/marc/marc21.xml" >/dev/null
  yaz-marcdump -i marcxml -o marc -L 40 -s "$corpus/in/marc21-iso-" -C 1 "$root/service/sample/marc/marc21.xml" >/dev/null
  yaz-marcdump -i marcxml -o marc -t gb18030 -L 40 -s "$corpus/in/cnmarc-iso-" -C 1 "$root/service/sample/marc/cnmarc.xml" >/dev/null
else
  cp "$root"/tests/fuzz/seeds/* "$corpus/in"/
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The run's output goes to a file: CTest keeps only the head of a long output, and a finding
# is at its end. On failure the finding and the input that caused it are printed.
log="$corpus/run.log"
status=0
"$build/$target" -max_total_time="$seconds" -runs=50000000 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$corpus/" "$corpus/in" >"$log" 2>&1 || status=$?
grep -E '^(Done|stat::)' "$log" || true
if [ "$status" -ne 0 ]; then
  grep -vE '^(#[0-9]+|\s*NEW_FUNC)' "$log" | tail -80
  for f in "$corpus"/crash-* "$corpus"/leak-* "$corpus"/timeout-* "$corpus"/oom-*; do
    [ -f "$f" ] && { echo "input $f:"; base64 "$f" | head -40; }
  done
  exit "$status"
fi
