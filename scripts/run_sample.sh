#!/usr/bin/env bash
# The first thing to run: installs what is missing, builds, and places the
# sample gate on a bundled synthetic frame. Prints the result as JSON and
# writes the overlay picture to build/sample-overlay.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
build/release/tools/orbelin-gate samples/method_a_lvot.png samples/method_a_lvot.json \
  --overlay build/sample-overlay.png --explain
echo "overlay written to build/sample-overlay.png" >&2
