#!/usr/bin/env bash
# Builds orbelin and runs every test, stage by stage: the normal build, then
# the end-to-end differential on a build without vector paths, then the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer (with a
# bounded fuzz run). Installs what the machine lacks first.
#
# Each stage's configuration, build and test output goes to
# build/test-STAGE.log; the terminal gets one line as a stage starts and one
# with its counts and times as it ends, the log's path and the end of each
# failing test's output when something failed, and a closing line of totals.
# Exits non-zero when any stage failed to build or any test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)
# The end of a failing test's output that is shown here; the log has all of it.
tail_lines=25

passed_total=0
failed_total=0
skipped_total=0
status=0

seconds_since() {
  echo "$((SECONDS - $1)) s"
}

# The end of the output of each test that failed in a build tree, from the
# record CTest keeps of its last run.
show_failures() {
  local dir=$1 name
  grep -oP '^\d+:\K.*' "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | while read -r name; do
    echo "  --- $name (last $tail_lines lines of its output):"
    awk -v name="$name" '
      $0 ~ "^[0-9]+/[0-9]+ Test: " && substr($0, index($0, "Test: ") + 6) == name { on = 1; next }
      on && /^<end of output>$/ { exit }
      on' "$dir/Testing/Temporary/LastTest.log" | tail -n "$tail_lines" | sed 's/^/  /'
  done
}

# stage NAME BUILD_DIR [--targets=T1,T2...] [--tests=REGEX] [VARIABLE=VALUE...]
#       [CMAKE_ARGUMENT...]: configures BUILD_DIR with the CMake arguments (the
# variables set in the configuration's environment, as CC and CXX), builds it
# (only the targets named, when named) and runs its tests (only those whose
# names match, when given; then at least one must).
stage() {
  local name=$1 dir=$2
  shift 2
  local env_args=() cmake_args=() build_args=() test_args=()
  while [ $# -gt 0 ]; do
    case $1 in
      --targets=*) IFS=, read -ra build_args <<<"${1#--targets=}"; build_args=(--target "${build_args[@]}") ;;
      --tests=*) test_args=(--no-tests=error -R "${1#--tests=}") ;;
      *) break ;;
    esac
    shift
  done
  while [ $# -gt 0 ] && [[ $1 =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; do
    env_args+=("$1")
    shift
  done
  cmake_args=("$@")
  local log=build/test-$name.log start=$SECONDS
  echo "test: $name: building $dir (output in $log)"
  if ! { env "${env_args[@]}" cmake -S . -B "$dir" "${cmake_args[@]}" &&
         cmake --build "$dir" -j "$jobs" "${build_args[@]}"; } >"$log" 2>&1; then
    echo "test: $name: the build FAILED after $(seconds_since "$start"); the end of $log:"
    tail -n "$tail_lines" "$log" | sed 's/^/  /'
    status=1
    return
  fi
  local built=$SECONDS
  local tested=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${test_args[@]}" >>"$log" 2>&1 || tested=$?
  # CTest's closing line: "N% tests passed, F tests failed out of T".
  local counts failed total skipped
  counts=$(grep -oP '^\d+% tests passed, \K\d+ tests? failed out of \d+' "$log" | tail -n 1)
  failed=$(grep -oP '^\d+' <<<"$counts" || true)
  total=$(grep -oP 'out of \K\d+' <<<"$counts" || true)
  skipped=$(sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -c ' - ' || true)
  if [ -z "$total" ]; then
    echo "test: $name: ctest ran no test (status $tested); the end of $log:"
    tail -n "$tail_lines" "$log" | sed 's/^/  /'
    status=1
    return
  fi
  local passed=$((total - failed - skipped))
  passed_total=$((passed_total + passed))
  failed_total=$((failed_total + failed))
  skipped_total=$((skipped_total + skipped))
  echo "test: $name: $passed passed, $failed failed, $skipped skipped" \
       "(build $((built - start)) s, tests $(seconds_since "$built"))"
  if [ "$failed" -ne 0 ] || [ "$tested" -ne 0 ]; then
    echo "test: $name: FAILED; the whole output is in $log"
    show_failures "$dir"
    status=1
  fi
}

mkdir -p build
stage release build/release -DCMAKE_BUILD_TYPE=Release -DORBELIN_BUILD_TESTS=ON -DORBELIN_BUILD_BENCHMARKS=ON
# The library's tests run twice in each build, the second time with
# ORBELIN_FORCE_SCALAR=1 (their names prefixed scalar.), so the fallbacks of
# the vector paths run on this processor too. The build option that compiles
# the vector paths out is built as well, just for the end-to-end differential.
stage no-vectors build/no-vectors --targets=test_end_to_end_differential --tests='^differential\.' \
  -DCMAKE_BUILD_TYPE=Release -DORBELIN_VECTOR_PATHS=OFF -DORBELIN_BUILD_TESTS=ON -DORBELIN_BUILD_TOOLS=OFF
stage sanitize build/sanitize CC=clang-14 CXX=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORBELIN_SANITIZE=ON -DORBELIN_FUZZ=ON

echo "total: $passed_total passed, $failed_total failed, $skipped_total skipped"
exit "$status"
