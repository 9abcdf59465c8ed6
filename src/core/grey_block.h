#pragma once
// 8-bit BGR turned grey exactly as cv::cvtColor's COLOR_BGR2GRAY turns it:
// grey = (3735 B + 19235 G + 9798 R + 2^14) >> 15, its weights and rounding
// in 8 bits, equal to it for all 2^24 colours. Thirty-two pixels at a time
// with AVX2, for callers that store the grey and for those that use it
// straight from the registers.
#include <cstdint>

#include "core/cpu_features.h"

#if ORBELIN_X86_VECTORS()
#include <immintrin.h>
#endif

namespace orbelin::grey {

constexpr int kShift = 15;
constexpr int kBlue = 3735, kGreen = 19235, kRed = 9798;
constexpr int kHalf = 1 << (kShift - 1);

// The grey of the pixel whose blue, green and red bytes start at p.
inline std::uint8_t pixel(const std::uint8_t* p) {
    return static_cast<std::uint8_t>((p[0] * kBlue + p[1] * kGreen + p[2] * kRed + kHalf) >> kShift);
}

#if ORBELIN_X86_VECTORS()

constexpr int kBlock = 32;  // pixels of a block

namespace detail {

// Eight pixels' grey as 32-bit lanes, from 16 bytes in each 128-bit lane that
// hold four pixels from byte `at`. Shuffles widen (B, G) to 16-bit pairs and
// R to a 32-bit lane, so two multiply-adds give each pixel's weighted sum.
template <int at>
__attribute__((target("avx2"))) inline __m256i eightPixels(__m256i pixels) {
    constexpr char z = -128;  // a shuffle index that gives 0
    constexpr char a = at;
    const __m256i blueGreen =
        _mm256_setr_epi8(a + 0, z, a + 1, z, a + 3, z, a + 4, z, a + 6, z, a + 7, z, a + 9, z, a + 10, z,
                         a + 0, z, a + 1, z, a + 3, z, a + 4, z, a + 6, z, a + 7, z, a + 9, z, a + 10, z);
    const __m256i red = _mm256_setr_epi8(a + 2, z, z, z, a + 5, z, z, z, a + 8, z, z, z, a + 11, z, z, z,
                                         a + 2, z, z, z, a + 5, z, z, z, a + 8, z, z, z, a + 11, z, z, z);
    const __m256i blueGreenWeights = _mm256_set1_epi32(kBlue | (kGreen << 16));
    const __m256i redWeight = _mm256_set1_epi32(kRed);
    const __m256i half = _mm256_set1_epi32(kHalf);
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(pixels, blueGreen), blueGreenWeights),
                         _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, red), redWeight)),
        half);
    return _mm256_srli_epi32(sum, kShift);
}

// The eight pixels whose 24 bytes start at q: pixels 0-3 in the low lane,
// 4-7 in the high, loaded from q and q + 12, or, where the 16 bytes from
// q + 12 run past the block (`last`), from 4 bytes earlier each.
template <bool last>
struct PixelGroup {
    // Where the group's first byte lies in each lane.
    static constexpr int at = last ? 4 : 0;
    __attribute__((target("avx2"))) static __m256i load(const std::uint8_t* q) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 12 - at));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
};

template <bool last>
__attribute__((target("avx2"))) inline __m256i eightPixelsAt(const std::uint8_t* q) {
    return eightPixels<PixelGroup<last>::at>(PixelGroup<last>::load(q));
}

}  // namespace detail

// The grey of the 32 pixels whose 96 bytes start at p, in order; no other
// byte is read.
__attribute__((target("avx2"))) inline __m256i block(const std::uint8_t* p) {
    using detail::eightPixelsAt;
    // The packs interleave the halves four pixels at a time; this puts them back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i first = _mm256_packs_epi32(eightPixelsAt<false>(p), eightPixelsAt<false>(p + 24));
    const __m256i second = _mm256_packs_epi32(eightPixelsAt<false>(p + 48), eightPixelsAt<true>(p + 72));
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(first, second), order);
}

namespace detail {

// A bit for each byte j of 32 from byte `from` of a block that is a pixel's
// blue or green, whose next byte (green or red) must equal it for the pixel
// to be grey.
constexpr std::uint32_t pairsFrom(int from) {
    std::uint32_t bits = 0;
    for (int j = 0; j < 32; ++j)
        if ((from + j) % 3 != 2) bits |= std::uint32_t{1} << j;
    return bits;
}

// Pixels 0-3 and 4-7 of a group of eight (PixelGroup), first bytes only,
// put at bytes 4 * place to 4 * place + 3 of each 128-bit lane.
template <int at, int place>
__attribute__((target("avx2"))) inline __m256i firstBytes(__m256i pixels) {
    constexpr char z = -128;
    constexpr char a = at;
    const auto pick = [](int i) { return i / 4 == place ? static_cast<char>(a + 3 * (i % 4)) : z; };
    const __m256i order = _mm256_setr_epi8(
        pick(0), pick(1), pick(2), pick(3), pick(4), pick(5), pick(6), pick(7), pick(8), pick(9), pick(10), pick(11),
        pick(12), pick(13), pick(14), pick(15), pick(0), pick(1), pick(2), pick(3), pick(4), pick(5), pick(6), pick(7),
        pick(8), pick(9), pick(10), pick(11), pick(12), pick(13), pick(14), pick(15));
    return _mm256_shuffle_epi8(pixels, order);
}

template <bool last, int place>
__attribute__((target("avx2"))) inline __m256i firstBytesAt(const std::uint8_t* q) {
    return firstBytes<PixelGroup<last>::at, place>(PixelGroup<last>::load(q));
}

// A bit for each of the 32 bytes from q that equals the byte after it.
__attribute__((target("avx2"))) inline std::uint32_t equalNext(const std::uint8_t* q) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, next)));
}

}  // namespace detail

// Whether each of the 32 pixels whose 96 bytes start at p is grey: blue,
// green and red equal. A grey pixel's grey is that value (the weights add
// up to 2^15 and the rounding to less than one), so echo frames, grey
// throughout, need no weighing. No other byte is read.
__attribute__((target("avx2"))) inline bool allGrey(const std::uint8_t* p) {
    using detail::equalNext;
    // Bytes 0-31, 32-63 and 63-94 each against the byte after it.
    constexpr std::uint32_t kFirst = detail::pairsFrom(0), kSecond = detail::pairsFrom(32),
                            kThird = detail::pairsFrom(63);
    return ((equalNext(p) | ~kFirst) & (equalNext(p + 32) | ~kSecond) & (equalNext(p + 63) | ~kThird)) ==
           ~std::uint32_t{0};
}

// The grey of 32 grey pixels (allGrey) whose 96 bytes start at p: each
// pixel's first byte, in order. No other byte is read.
__attribute__((target("avx2"))) inline __m256i blockOfGrey(const std::uint8_t* p) {
    using detail::firstBytesAt;
    // The groups fill the lanes' quarters in turn; this puts them in order, as in block().
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i all = _mm256_or_si256(_mm256_or_si256(firstBytesAt<false, 0>(p), firstBytesAt<false, 1>(p + 24)),
                                        _mm256_or_si256(firstBytesAt<false, 2>(p + 48), firstBytesAt<true, 3>(p + 72)));
    return _mm256_permutevar8x32_epi32(all, order);
}

// The grey of the 32 pixels whose 96 bytes start at p, whichever way is
// cheaper for them. No other byte is read.
__attribute__((target("avx2"))) inline __m256i greyOf(const std::uint8_t* p) {
    return allGrey(p) ? blockOfGrey(p) : block(p);
}

// Calls visit(x, fresh) for blocks of pixels x to x + 31 covering a row of
// `cols` >= kBlock pixels, in order: the last ends at the row's end, and
// only its last `fresh` pixels are not in an earlier block.
template <typename Visit>
__attribute__((target("avx2"))) inline void forEachBlockOf(int cols, Visit& visit) {
    int x = 0;
    for (; x + kBlock <= cols; x += kBlock) visit(x, kBlock);
    if (x < cols) visit(cols - kBlock, cols - x);
}

// The same blocks of a row of BGR pixels at `bgr`, calling visit(x, grey, fresh).
template <typename Visit>
struct GreyBlocks {
    const std::uint8_t* bgr;
    Visit& visit;
    __attribute__((target("avx2"))) void operator()(int x, int fresh) { visit(x, greyOf(bgr + 3 * x), fresh); }
};

template <typename Visit>
__attribute__((target("avx2"))) inline void forEachBlock(const std::uint8_t* bgr, int cols, Visit& visit) {
    GreyBlocks<Visit> blocks{bgr, visit};
    forEachBlockOf(cols, blocks);
}

#endif

}  // namespace orbelin::grey
