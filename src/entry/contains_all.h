#pragma once
#include <cstdint>
#include <vector>

namespace orbelin {

// Whether each of the first `needleCount` wanted ids occurs among the first
// `haystackCount` searched entries. True when either count is 0 or less.
// Counts beyond a list's length are held to it.
bool containsAll(std::vector<int32_t> searched, std::vector<int32_t> wanted,
                 int32_t haystackCount, int32_t needleCount);

}  // namespace orbelin
