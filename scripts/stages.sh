# Helpers for scripts/test, sourced: stages that report their wall time, preset builds that
# fail on warnings, and the compile cache's hit rate over the run. The report is printed when
# the script ends, whether it passed or not.

stage_names=()
stage_secs=()
run_start=$(date +%s)

stage() {
  local name="$1"
  shift
  local start
  start=$(date +%s)
  echo "== $name"
  local rc=0
  "$@" || rc=$?
  stage_names+=("$name")
  stage_secs+=($(($(date +%s) - start)))
  if [ "$rc" -ne 0 ]; then
    echo "== $name FAILED (status $rc)" >&2
    failed_tests_dir=$(ctest_build_dir "$@")
    exit "$rc"
  fi
}

# The build folder a ctest command runs in ("ctest --preset X" runs in build/X), or nothing.
ctest_build_dir() {
  local seen_ctest=0 prev=""
  local arg
  for arg in "$@"; do
    [ "${arg##*/}" = ctest ] && seen_ctest=1
    if [ "$seen_ctest" -eq 1 ] && [ "$prev" = "--preset" ]; then
      echo "build/$arg"
      return 0
    fi
    prev="$arg"
  done
}

# The failed tests' own words, short, printed last: a CI log that keeps only its end still
# shows which assertion failed and what the sanitizer said.
failure_digest() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  echo
  echo "== what the failed tests printed ($log)"
  awk '
    /: Failure$/ { left = 4 }
    /^\[  FAILED  \] .* \([0-9]+ ms\)$/ || /ERROR: (Address|Thread|Leak)Sanitizer/ || /^SUMMARY: / ||
      /Segmentation fault|Aborted|Exception:|timed out/ { print; next }
    left > 0 { print; left--; next }
  ' "$log" | cut -c1-200 | awk '!seen[$0]++' | head -n 24 || true
}

# build_preset <preset> [extra cmake arguments]
build_preset() {
  local preset="$1"
  shift
  cmake --preset "$preset" -DOSTREL_WERROR="${OSTREL_WERROR:-ON}" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}

# ccache's counters before the builds, so the report shows this run's hits only.
cache_counter() {
  ccache --print-stats 2>/dev/null | awk -v k="$1" '$1 == k { print $2 }'
}

cache_stats_begin() {
  command -v ccache >/dev/null || return 0
  cache_hits0=$(($(cache_counter direct_cache_hit) + $(cache_counter preprocessed_cache_hit)))
  cache_miss0=$(cache_counter cache_miss)
}

cache_report() {
  [ -n "${cache_hits0:-}" ] || return 0
  local hits miss
  hits=$(($(cache_counter direct_cache_hit) + $(cache_counter preprocessed_cache_hit) - cache_hits0))
  miss=$(($(cache_counter cache_miss) - cache_miss0))
  if [ $((hits + miss)) -gt 0 ]; then
    echo "compile cache: $hits hits, $miss misses ($((100 * hits / (hits + miss))) % hit rate)"
  else
    echo "compile cache: no compilations"
  fi
}

stage_report() {
  echo
  echo "== stage times ($(nproc) cores)"
  local i
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_secs[$i]}" "${stage_names[$i]}"
  done
  printf '%6d s  total\n' $(($(date +%s) - run_start))
  cache_report
  [ -z "${failed_tests_dir:-}" ] || failure_digest "$failed_tests_dir"
}
trap stage_report EXIT

# A JACK server killed outright leaves its shared-memory registry entry behind, and after enough
# of them new servers refuse to start ("Too many servers already active"): the JACK tests would
# all be skipped. With no JACK server running on the machine, what is left there is stale.
clear_stale_jack() {
  if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
    rm -rf /dev/shm/jack-* /dev/shm/jack_* 2>/dev/null || true
  fi
}

# Each CTest entry runs a whole GoogleTest suite, which passes with a skipped test inside it:
# the skipped tests of the last run in a build folder are named here so none goes unseen.
list_skipped() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  local names
  names=$(sed -n 's/^\[  SKIPPED \] \([^ ]*\) (.*/\1/p' "$log" | sort -u)
  if [ -n "$names" ]; then
    echo "skipped in $1 ($(echo "$names" | wc -l)):"
    echo "$names" | sed 's/^/  /'
  fi
}
