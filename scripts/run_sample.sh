#!/usr/bin/env bash
# The first thing to run: installs what building and running needs, builds
# everything the READMEs' next steps use (the library and its assessment
# companion, which the Python package loads, orbelin-gate and its manual
# page, and the Orthanc plugin where Orthanc's plugin SDK is installed), and
# places the sample gate on a bundled synthetic frame. Prints only the
# result, as JSON, on stdout (so that it pipes into jq); writes the overlay
# picture to build/sample-overlay.png and says so on stderr; the build's output
# goes to build/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
mkdir -p build
log=build/build.log
# A first configuration leaves the tests out, as their packages are not needed
# here. A build tree that exists (the test command's, say) is built as it was
# configured: the build itself configures again when a CMakeLists.txt changed.
configure=(cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORBELIN_BUILD_TESTS=OFF)
[ ! -f build/release/CMakeCache.txt ] || configure=(true)
# The whole tree: `cmake --install` installs every target and builds none.
if ! { "${configure[@]}" && cmake --build build/release -j "$(nproc)"; } >"$log" 2>&1; then
  echo "run_sample: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
build/release/tools/orbelin-gate samples/method_a_lvot.png samples/method_a_lvot.json \
  --overlay build/sample-overlay.png --explain
echo "run_sample: overlay written to build/sample-overlay.png" >&2
