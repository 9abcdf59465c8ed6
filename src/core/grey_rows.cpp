#include "core/grey_rows.h"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orbelin {

#if defined(__x86_64__)

namespace {

constexpr int kShift = 15;
constexpr int kBlue = 3735, kGreen = 19235, kRed = 9798;
constexpr int kHalf = 1 << (kShift - 1);

// Pixels one at a time: short rows, and the last pixels past the vector loop's reach.
void greyPixels(const std::uint8_t* bgr, std::uint8_t* grey, int from, int count) {
    for (int x = from; x < count; ++x) {
        const std::uint8_t* p = bgr + 3 * x;
        grey[x] = static_cast<std::uint8_t>((p[0] * kBlue + p[1] * kGreen + p[2] * kRed + kHalf) >> kShift);
    }
}

constexpr int kBlock = 32;  // pixels per pass of the vector loop
// The loop's last load reads 4 bytes past its block: two more pixels.
constexpr int kReadAhead = 2;

// Eight pixels' grey as 32-bit lanes: pixels 0-3 from the 12 bytes at p in
// the low half, 4-7 from the 12 at p + 12 in the high half. Shuffles widen
// (B, G) to 16-bit pairs and R to a 32-bit lane, so two multiply-adds give
// each pixel's weighted sum.
__attribute__((target("avx2"))) inline __m256i eightPixels(const std::uint8_t* p) {
    constexpr char z = -128;  // a shuffle index that gives 0
    const __m256i blueGreen = _mm256_setr_epi8(0, z, 1, z, 3, z, 4, z, 6, z, 7, z, 9, z, 10, z,
                                               0, z, 1, z, 3, z, 4, z, 6, z, 7, z, 9, z, 10, z);
    const __m256i red = _mm256_setr_epi8(2, z, z, z, 5, z, z, z, 8, z, z, z, 11, z, z, z,
                                         2, z, z, z, 5, z, z, z, 8, z, z, z, 11, z, z, z);
    const __m256i blueGreenWeights = _mm256_set1_epi32(kBlue | (kGreen << 16));
    const __m256i redWeight = _mm256_set1_epi32(kRed);
    const __m256i half = _mm256_set1_epi32(kHalf);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m256i pixels = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(pixels, blueGreen), blueGreenWeights),
                         _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, red), redWeight)),
        half);
    return _mm256_srli_epi32(sum, kShift);
}

// Pixels x to x + 31.
__attribute__((target("avx2"))) inline void block(const std::uint8_t* bgr, std::uint8_t* grey, int x) {
    // The packs interleave the halves four pixels at a time; this puts them back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const std::uint8_t* p = bgr + 3 * x;
    const __m256i first = _mm256_packs_epi32(eightPixels(p), eightPixels(p + 24));
    const __m256i second = _mm256_packs_epi32(eightPixels(p + 48), eightPixels(p + 72));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), bytes);
}

__attribute__((target("avx2"))) void greyAvx2(const std::uint8_t* bgr, std::uint8_t* grey, int count) {
    constexpr int kReach = kBlock + kReadAhead;
    if (count < kReach) {
        greyPixels(bgr, grey, 0, count);
        return;
    }
    for (int x = 0; x + kReach <= count; x += kBlock) block(bgr, grey, x);
    // The last block is taken again ending as late as the reach allows: the
    // pixels it repeats get the same grey.
    block(bgr, grey, count - kReach);
    greyPixels(bgr, grey, count - kReadAhead, count);
}

}  // namespace

bool bgrToGreyRows(const cv::Mat& bgr, cv::Mat& grey) {
    if (!__builtin_cpu_supports("avx2")) return false;
    for (int y = 0; y < bgr.rows; ++y) greyAvx2(bgr.ptr<std::uint8_t>(y), grey.ptr<std::uint8_t>(y), bgr.cols);
    return true;
}

#else

bool bgrToGreyRows(const cv::Mat&, cv::Mat&) { return false; }

#endif

}  // namespace orbelin
