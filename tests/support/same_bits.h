#pragma once
// Where a value is promised to the bit, tests compare bit patterns: a tolerance
// (EXPECT_FLOAT_EQ allows 4 ULP) would pass a fault of one ULP.
//
//   EXPECT_SAME_BITS(actual, expected);
//
// Both arguments must have the same floating-point type, so that an expected
// value written in the wrong precision does not compile. On a difference both
// values are shown in hex and in decimal with every digit that tells them apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace orbelin_test {

template <typename T>
std::string bitsAndValue(T v) {
    static_assert(std::is_floating_point_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    Bits bits;
    std::memcpy(&bits, &v, sizeof bits);
    char text[96];
    std::snprintf(text, sizeof text, "%.*g (bits 0x%0*llx)", std::numeric_limits<T>::max_digits10,
                  static_cast<double>(v), static_cast<int>(2 * sizeof(T)), static_cast<unsigned long long>(bits));
    return text;
}

struct SameBits {
    template <typename T>
    ::testing::AssertionResult operator()(const char* actualText, const char* expectedText, T actual,
                                          T expected) const {
        if (std::memcmp(&actual, &expected, sizeof(T)) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actualText << " is " << bitsAndValue(actual) << ",\n"
                                             << expectedText << " is " << bitsAndValue(expected);
    }
};

}  // namespace orbelin_test

#define EXPECT_SAME_BITS(actual, expected) EXPECT_PRED_FORMAT2(::orbelin_test::SameBits{}, actual, expected)
#define ASSERT_SAME_BITS(actual, expected) ASSERT_PRED_FORMAT2(::orbelin_test::SameBits{}, actual, expected)
