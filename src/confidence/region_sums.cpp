#include "confidence/region_sums.h"

#include "core/serial_imgproc.h"

#include <algorithm>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orbelin {

namespace {

// A row's pixels one by one: rows narrower than a vector block, and every
// row where there are no vector instructions.
template <bool contrast>
void sumPixels(RegionSums& sums, const uint8_t* grey, const uint8_t* band, const uint8_t* interior,
               const uint8_t* outside, int cols, int interiorLevel, int bandLevel) {
    for (int x = 0; x < cols; ++x) {
        const int g = grey[x];
        sums.bright += interior[x] & (g > interiorLevel);
        sums.interior += interior[x];
        if (contrast) {
            const int inBand = (band[x] != 0) & (g > bandLevel);
            sums.bandGrey += inBand * g;
            sums.band += inBand;
            sums.outsideGrey += outside[x] * g;
            sums.outside += outside[x];
        }
    }
}

#if defined(__SSE2__)

constexpr int kLanes = 16;

// 0 for the first 16 bytes, then 0xff: the 16 bytes from `kTailLanes + n`
// flag the last n lanes of a block.
alignas(16) constexpr uint8_t kTailLanes[2 * 16] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                    0,    0,    0,    0,    0,    0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Sixteen pixels at a time. The interior and outside planes hold 0 or 1, so
// their sums of absolute differences from zero are their counts, and a grey
// row masked to a region gives that region's grey sum the same way, eight
// pixels to a 64-bit lane: no lane can overflow. A row's last pixels are the
// last lanes of a block ending at the row's end, the others masked off, so a
// row of 16 pixels or more is all vectors.
// With `contrast` the outside row is made on the way, from `window`: the
// counts are moved and stored block by block, and the row is where they are 0.
template <bool contrast>
void sumVectors(RegionSums& sums, const uint8_t* grey, const uint8_t* band, const uint8_t* interior,
                const OutsideRows::Window& window, int cols, int interiorLevel, int bandLevel) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i interiorAbove = _mm_set1_epi8(static_cast<char>(interiorLevel));
    const __m128i bandAbove = _mm_set1_epi8(static_cast<char>(bandLevel));
    __m128i bright = zero, inside = zero, bandGrey = zero, bandCount = zero, outsideGrey = zero, outsideCount = zero;
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The block at `at`, where `lanes` is 0xff: the regions' pixels of the
    // other lanes are taken as 0.
    const auto take = [&](int at, __m128i lanes) {
        const __m128i g = load(grey + at);
        const __m128i in = _mm_and_si128(load(interior + at), lanes);
        // g ≤ level exactly where the saturating difference is 0.
        const __m128i notBright = _mm_cmpeq_epi8(_mm_subs_epu8(g, interiorAbove), zero);
        bright = _mm_add_epi64(bright, _mm_sad_epu8(_mm_andnot_si128(notBright, in), zero));
        inside = _mm_add_epi64(inside, _mm_sad_epu8(in, zero));
        if (contrast) {
            const __m128i dim = _mm_cmpeq_epi8(_mm_subs_epu8(g, bandAbove), zero);
            const __m128i offBand = _mm_cmpeq_epi8(_mm_and_si128(load(band + at), lanes), zero);
            const __m128i notCounted = _mm_or_si128(dim, offBand);
            bandGrey = _mm_add_epi64(bandGrey, _mm_sad_epu8(_mm_andnot_si128(notCounted, g), zero));
            bandCount = _mm_add_epi64(bandCount, _mm_sad_epu8(_mm_andnot_si128(notCounted, one), zero));
            // 1 in the lanes whose row pixel is set; a tail block's repeated lanes move no count.
            const auto setIn = [&](const uint8_t* row) {
                return _mm_and_si128(_mm_andnot_si128(_mm_cmpeq_epi8(load(row + at), zero), one), lanes);
            };
            uint8_t* const counts = window.counts + at;
            __m128i count = load(counts);
            if (window.add) count = _mm_add_epi8(count, setIn(window.add));
            if (window.drop) count = _mm_sub_epi8(count, setIn(window.drop));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(counts), count);
            const __m128i out = _mm_and_si128(_mm_cmpeq_epi8(count, zero), lanes);
            outsideGrey = _mm_add_epi64(outsideGrey, _mm_sad_epu8(_mm_and_si128(out, g), zero));
            outsideCount = _mm_add_epi64(outsideCount, _mm_sad_epu8(_mm_and_si128(out, one), zero));
        }
    };
    const __m128i all = _mm_set1_epi8(-1);
    int x = 0;
    for (; x + kLanes <= cols; x += kLanes) take(x, all);
    if (x < cols) take(cols - kLanes, load(kTailLanes + (cols - x)));
    const auto total = [](__m128i v) {
        return static_cast<int64_t>(_mm_cvtsi128_si64(v)) + static_cast<int64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    };
    sums.bright += total(bright);
    sums.interior += total(inside);
    sums.bandGrey += total(bandGrey);
    sums.band += total(bandCount);
    sums.outsideGrey += total(outsideGrey);
    sums.outside += total(outsideCount);
}

#endif

// One pass over the crop taking the interior's counts and, with `contrast`,
// the band's and the outside's too. The grey is made a few rows at a time.
template <bool contrast>
RegionSums sumPass(const StructureRegions& r, int interiorLevel, int bandLevel, RegionPlanes& planes) {
    RegionSums sums;
    const int rows = r.frame.rows, cols = r.frame.cols;
    std::optional<OutsideRows> outsideRows;
    if (contrast) outsideRows.emplace(r.grownRows, planes.row(0, cols), planes.row(1, cols));
    for (int top = 0; top < rows; top += RegionPlanes::kGreyRows) {
        const int bottom = std::min(rows, top + RegionPlanes::kGreyRows);
        cv::Mat greyRows = planes.greyRows(bottom - top, cols);
        bgrToGreySerial(r.frame.rowRange(top, bottom), greyRows);
        for (int y = top; y < bottom; ++y) {
            const uint8_t* grey = greyRows.ptr<uint8_t>(y - top);
            const uint8_t* band = r.band.ptr<uint8_t>(y);
            const uint8_t* interior = r.interior.ptr<uint8_t>(y);
#if defined(__SSE2__)
            // Rows of a block or more are all vectors.
            if (cols >= kLanes) {
                const OutsideRows::Window window = contrast ? outsideRows->step() : OutsideRows::Window{};
                sumVectors<contrast>(sums, grey, band, interior, window, cols, interiorLevel, bandLevel);
                continue;
            }
#endif
            const uint8_t* outside = contrast ? outsideRows->next() : nullptr;
            sumPixels<contrast>(sums, grey, band, interior, outside, cols, interiorLevel, bandLevel);
        }
    }
    return sums;
}

}  // namespace

RegionSums sumRegions(const StructureRegions& r, int interiorLevel, int bandLevel, RegionPlanes& planes) {
    if (!r.grownRows.empty()) return sumPass<true>(r, interiorLevel, bandLevel, planes);
    // Without the interior region drawn there is nothing to count.
    if (!r.hasInterior) return RegionSums{};
    return sumPass<false>(r, interiorLevel, bandLevel, planes);
}

}  // namespace orbelin
