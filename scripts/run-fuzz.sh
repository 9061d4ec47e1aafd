#!/usr/bin/env bash
# Builds the response readers with clang-14 + libFuzzer + ASan/UBSan and fuzzes one target for
# a bounded time, starting from real answers.
# Usage: run-fuzz.sh BUILD_DIR [SECONDS] [TARGET]   (TARGET: fuzz_responses or fuzz_differential)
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
cp "$root"/tests/fuzz/seeds/* "$corpus"/
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/$target" -max_total_time="$seconds" -runs=50000000 -max_len=65536 -print_final_stats=1 "$corpus"
