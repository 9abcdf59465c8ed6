#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace orbelin {

// Whether each of the first `needleCount` wanted ids occurs among the first
// `haystackCount` searched entries. True when either count is 0 or less.
// Counts beyond a list's length are held to it.
bool containsAll(const std::vector<int32_t>& searched, std::initializer_list<int32_t> wanted,
                 int32_t haystackCount, int32_t needleCount);

}  // namespace orbelin
