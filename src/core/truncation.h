#pragma once
// Pixel coordinates come from truncating real values toward zero. A value with
// no 32-bit integer counterpart (not finite, or out of range) has no coordinate,
// so the conversion reports that instead of invoking undefined behaviour.
#include <cstdint>
#include <optional>

namespace orbelin {

inline std::optional<int32_t> truncateToInt32(double value) {
    // Every float and every double strictly between these bounds truncates
    // into the int32 range; NaN fails both comparisons.
    constexpr double kBelowMin = -2147483649.0;
    constexpr double kAboveMax = 2147483648.0;
    if (!(value > kBelowMin && value < kAboveMax)) return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace orbelin
