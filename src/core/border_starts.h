#pragma once
// Where the scan of border following stops: the pixels at which a border
// starts, found sixteen or thirty-two at a time. Borders start at few of an
// image's pixels, so the scan does not stop where background and foreground
// merely meet.
#include <cstddef>
#include <cstdint>

#include "core/cpu_features.h"

#if ORBELIN_X86_VECTORS()
#include <immintrin.h>
#endif

namespace orbelin {

// States of a pixel in border following's working copy. A border gets a
// label; a border pixel whose east neighbour is background (where a scan
// leaves the object) also gets kRightEdge, which stops later borders from
// starting a hole there.
namespace border_pixels {
constexpr std::uint8_t kBackground = 0;
constexpr std::uint8_t kUnvisited = 1;
constexpr int kFirstLabel = 2;
constexpr int kLabelMask = 0x7f;
constexpr std::uint8_t kRightEdge = 0x80;
}  // namespace border_pixels

// Whether a border starts at pixels[i] as the scan reaches it: an unvisited
// pixel after background starts an outer border, background after a border
// pixel that is no right edge (a signed byte above zero) a hole.
inline bool startsBorder(const std::uint8_t* pixels, std::ptrdiff_t i) {
    using namespace border_pixels;
    const int here = pixels[i];
    const auto before = static_cast<std::int8_t>(pixels[i - 1]);
    return here == kBackground ? before > 0 : here == kUnvisited && before == kBackground;
}

// The first index from i on, before end, at which a border starts; end if
// none. pixels[0, end) must be readable and i at least 1. One pixel at a time.
inline std::ptrdiff_t nextBorderStartByPixel(const std::uint8_t* pixels, std::ptrdiff_t i, std::ptrdiff_t end) {
    while (i < end && !startsBorder(pixels, i)) ++i;
    return i;
}

namespace border_starts_detail {

// The same, `lanes` pixels a step, `starts` giving a bit for each pixel of a
// step at which a border starts; ranges shorter than a step pixel by pixel.
template <int lanes, unsigned (*starts)(const std::uint8_t*, std::ptrdiff_t)>
[[gnu::always_inline]] inline std::ptrdiff_t nextStartBy(const std::uint8_t* pixels, std::ptrdiff_t i,
                                                         std::ptrdiff_t end) {
    for (; i + lanes <= end; i += lanes) {
        const unsigned found = starts(pixels, i);
        if (found != 0) return i + __builtin_ctz(found);
    }
    if (i == end) return end;
    if (end > lanes) {
        // The step ending at end, the pixels before i dropped.
        const unsigned found = starts(pixels, end - lanes) >> (i - (end - lanes));
        return found != 0 ? i + __builtin_ctz(found) : end;
    }
    return nextBorderStartByPixel(pixels, i, end);
}

#if ORBELIN_X86_VECTORS()

[[gnu::always_inline]] inline unsigned starts16(const std::uint8_t* pixels, std::ptrdiff_t i) {
    using namespace border_pixels;
    const __m128i background = _mm_setzero_si128();
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i - 1));
    const __m128i outer = _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(static_cast<char>(kUnvisited))),
                                        _mm_cmpeq_epi8(before, background));
    const __m128i hole = _mm_and_si128(_mm_cmpeq_epi8(here, background), _mm_cmpgt_epi8(before, background));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(outer, hole)));
}

// Inlined only into a caller built for AVX2, so not forced.
__attribute__((target("avx2"))) inline unsigned starts32(const std::uint8_t* pixels, std::ptrdiff_t i) {
    using namespace border_pixels;
    const __m256i background = _mm256_setzero_si256();
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i - 1));
    const __m256i outer = _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8(static_cast<char>(kUnvisited))),
                                           _mm256_cmpeq_epi8(before, background));
    const __m256i hole =
        _mm256_and_si256(_mm256_cmpeq_epi8(here, background), _mm256_cmpgt_epi8(before, background));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(outer, hole)));
}

#endif

}  // namespace border_starts_detail

#if ORBELIN_X86_VECTORS()

// nextBorderStartByPixel sixteen pixels a step.
inline std::ptrdiff_t nextBorderStart16(const std::uint8_t* pixels, std::ptrdiff_t i, std::ptrdiff_t end) {
    return border_starts_detail::nextStartBy<16, border_starts_detail::starts16>(pixels, i, end);
}

// Thirty-two pixels a step, on processors with AVX2 only.
__attribute__((target("avx2"))) inline std::ptrdiff_t nextBorderStart32(const std::uint8_t* pixels,
                                                                       std::ptrdiff_t i, std::ptrdiff_t end) {
    return border_starts_detail::nextStartBy<32, border_starts_detail::starts32>(pixels, i, end);
}

#endif

// The widest of them that runs here.
inline std::ptrdiff_t (*borderStartScan())(const std::uint8_t*, std::ptrdiff_t, std::ptrdiff_t) {
#if ORBELIN_X86_VECTORS()
    if (hasAvx2()) return nextBorderStart32;
    if (hasVectorPaths()) return nextBorderStart16;
#endif
    return nextBorderStartByPixel;
}

}  // namespace orbelin
