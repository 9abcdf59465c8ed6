/*
 * Finds the least and greatest x and y of a point set in one pass, four points at a time where
 * AVX2 is available and one by one otherwise, both ways ending in the same scalar loop and giving
 * the same box.
 */
#include "core/point_bounds.h"

#include "core/cpu_features.h"

#include <algorithm>
#include <cstddef>

#if ORBELIN_X86_VECTORS()
#include <immintrin.h>
#endif

namespace orbelin {

namespace {

// Only ever grows b, so it can continue from a partly built box; a count of 0 leaves b as it was.
void widen(PointBounds& b, const cv::Point* points, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        b.left = std::min(b.left, points[i].x);
        b.right = std::max(b.right, points[i].x);
        b.top = std::min(b.top, points[i].y);
        b.bottom = std::max(b.bottom, points[i].y);
    }
}

#if ORBELIN_X86_VECTORS()

// Four points a step, their x and y in alternate lanes, so the lanes' least
// and greatest values need no reordering of the points.
__attribute__((target("avx2"))) PointBounds boundsAvx2(const cv::Point* points, size_t count) {
    constexpr size_t kStep = 4;
    constexpr int kLanes = 8;
    __m256i least = _mm256_set1_epi32(INT_MAX), greatest = _mm256_set1_epi32(INT_MIN);
    size_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        // Four points of two 32-bit ints fill the 32 bytes; the unaligned load is needed because
        // the vector's storage may start off a 32-byte boundary.
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points + i));
        least = _mm256_min_epi32(least, v);
        greatest = _mm256_max_epi32(greatest, v);
    }
    alignas(32) int lo[kLanes], hi[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo), least);
    _mm256_store_si256(reinterpret_cast<__m256i*>(hi), greatest);
    PointBounds b;
    for (int lane = 0; lane < kLanes; lane += 2) {
        b.left = std::min(b.left, lo[lane]);
        b.top = std::min(b.top, lo[lane + 1]);
        b.right = std::max(b.right, hi[lane]);
        b.bottom = std::max(b.bottom, hi[lane + 1]);
    }
    // The 0 to 3 points left over: of 10, two steps take 8 and i stops at 8, leaving 2.
    widen(b, points + i, count - i);
    return b;
}

#endif

}  // namespace

PointBounds boundsOf(const std::vector<cv::Point>& points) {
#if ORBELIN_X86_VECTORS()
    if (hasAvx2()) return boundsAvx2(points.data(), points.size());
#endif
    PointBounds b;
    widen(b, points.data(), points.size());
    return b;
}

}  // namespace orbelin
