/*
 * Tests a prefix of one list for membership in a prefix of another by linear search, so order and
 * duplicates do not matter.
 */
#include "entry/contains_all.h"

#include <algorithm>

namespace orbelin {

bool containsAll(const std::vector<int32_t>& searched, std::initializer_list<int32_t> wanted,
                 int32_t haystackCount, int32_t needleCount) {
    // Must come before the casts: -1 turned into size_t would be held to the whole list.
    if (haystackCount <= 0 || needleCount <= 0) return true;
    const auto haystackEnd =
        searched.begin() + std::min<size_t>(static_cast<size_t>(haystackCount), searched.size());
    const auto needleEnd =
        wanted.begin() + std::min<size_t>(static_cast<size_t>(needleCount), wanted.size());
    return std::all_of(wanted.begin(), needleEnd, [&](int32_t id) {
        return std::find(searched.begin(), haystackEnd, id) != haystackEnd;
    });
}

}  // namespace orbelin
