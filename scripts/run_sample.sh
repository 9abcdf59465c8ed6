#!/usr/bin/env bash
# The first thing to run: installs what building and running needs, builds,
# and places the sample gate on a bundled synthetic frame. Prints the result
# as JSON and writes the overlay picture to build/sample-overlay.png; the
# build's output goes to build/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
mkdir -p build
log=build/build.log
# A first configuration leaves the tests out, as their packages are not needed
# here; a build tree the test command made keeps them.
configure=(-DCMAKE_BUILD_TYPE=Release)
[ -f build/release/CMakeCache.txt ] || configure+=(-DORBELIN_BUILD_TESTS=OFF)
if ! { cmake -S . -B build/release "${configure[@]}" &&
       cmake --build build/release -j "$(nproc)" --target orbelin-gate; } >"$log" 2>&1; then
  echo "run_sample: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
build/release/tools/orbelin-gate samples/method_a_lvot.png samples/method_a_lvot.json \
  --overlay build/sample-overlay.png --explain
echo "overlay written to build/sample-overlay.png"
