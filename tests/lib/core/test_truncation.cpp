// Pixel coordinates from real values: truncation toward zero over the whole
// int32 range, nothing outside it.
#include "core/truncation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

using orbelin::truncateToInt32;

TEST(TruncateToInt32, TheWholeRangeAndNothingBeyond) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    const struct {
        double value;
        std::optional<int32_t> want;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        // The doubles just inside either end truncate to it; the ends' neighbours outside have none.
        {2147483647.5, kMax},
        {std::nextafter(2147483648.0, 0.0), kMax},
        {2147483648.0, std::nullopt},
        {-2147483648.5, kMin},
        {std::nextafter(-2147483649.0, 0.0), kMin},
        {-2147483649.0, std::nullopt},
        {INFINITY, std::nullopt},
        {-INFINITY, std::nullopt},
        {NAN, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(truncateToInt32(c.value), c.want) << c.value;
}
