#pragma once
// Random sweeps run a bounded count in the test suite; a larger run is the same
// test with ORBELIN_SWEEP_FACTOR set, e.g.
//   ORBELIN_SWEEP_FACTOR=50 build/release/tests/lib/test_core --gtest_filter='*Random*'
#include <cstdlib>

namespace orbelin_test {

inline int sweepCount(int count) {
    const char* factor = std::getenv("ORBELIN_SWEEP_FACTOR");
    const long f = factor ? std::strtol(factor, nullptr, 10) : 1;
    return f > 1 ? static_cast<int>(count * f) : count;
}

}  // namespace orbelin_test
