#!/usr/bin/env bash
# Builds orbelin and runs every test: the normal build, then the tests of the
# vector paths' fallbacks on a build without vector paths, then the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer (with a
# bounded fuzz run). Installs what the machine lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORBELIN_BUILD_TESTS=ON -DORBELIN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

# The fallbacks run only where the processor lacks AVX2; compiled without the
# vector paths they run here too: the end-to-end differential and the tests of
# the operations that have vector paths (region sums, grey rows, border
# following and its scans, and the point bounds that polygon fill and the
# rectangles start from), on this build's few executables alone.
cmake -S . -B build/scalar -DCMAKE_BUILD_TYPE=Release -DORBELIN_VECTOR_PATHS=OFF -DORBELIN_BUILD_TESTS=ON \
  -DORBELIN_BUILD_TOOLS=OFF >/dev/null
cmake --build build/scalar -j "$jobs" --target test_end_to_end_differential test_serial_imgproc test_operations
ctest --test-dir build/scalar --output-on-failure -j "$jobs" --no-tests=error \
  -R '^differential\.end_to_end|^(StructureRegions|TraceContours|BorderStarts|ByteRuns|BgrToGreySerial|PolygonFill|MinAreaRect)\.'

CC=clang-14 CXX=clang++-14 cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORBELIN_SANITIZE=ON -DORBELIN_FUZZ=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
