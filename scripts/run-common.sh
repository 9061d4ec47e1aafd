# shellcheck shell=bash disable=SC2154
# What run.sh and run-with-zebra.sh share; sourced by them after they have set root, build and
# say().

# Builds the server and the application unless LENDWISE_SKIP_BUILD=1; a failed application
# build is said, not fatal, so that the server can still run for other clients.
build_lendwise() {
  if [ "${LENDWISE_SKIP_BUILD:-0}" = 1 ]; then
    return
  fi
  bash "$root/scripts/install-deps.sh"
  local generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
  fi
  say "building into $build"
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  local jobs
  jobs="$(nproc 2>/dev/null || echo 2)"
  cmake --build "$build" --target lendwise-server -j "$jobs"
  if ! cmake --build "$build" --target lendwise -j "$jobs"; then
    say "the application (target lendwise) did not build; see the messages above"
  fi
}

# The database in data folder $1, created from the sample catalogue on first use.
ensure_sample_database() {
  local data="$1"
  mkdir -p "$data"
  if [ ! -f "$data/lendwise.db" ]; then
    say "creating the database from the sample catalogue"
    if ! "$build/service/lendwise-server" import "$root/service/sample/catalogue.json" --data-dir "$data"; then
      rm -f "$data/lendwise.db" "$data/lendwise.db-wal" "$data/lendwise.db-shm"
      say "the sample catalogue could not be imported"
      exit 1
    fi
  fi
}
