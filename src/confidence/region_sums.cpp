#include "confidence/region_sums.h"

#include "core/cpu_features.h"
#include "core/grey_block.h"
#include "core/serial_imgproc.h"

#include <algorithm>
#include <optional>

#if ORBELIN_X86_VECTORS()
#include <immintrin.h>
#endif

namespace orbelin {

namespace {

// A row's pixels one by one: rows narrower than a vector block, and every
// row where the processor has no AVX2.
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

#if ORBELIN_X86_VECTORS()

constexpr int kLanes = grey::kBlock;

// 0 for the first 32 bytes, then 0xff: the 32 bytes from `kTailLanes + n`
// flag the last n lanes of a block.
alignas(32) constexpr uint8_t kTailLanes[2 * kLanes] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// A row's counts as bit counts of the blocks' lane masks, its grey sums in
// vectors.
struct Totals {
    int64_t bright = 0, inside = 0, bandCount = 0, outsideCount = 0;
    // outsideTripled holds three times the grey of grey blocks all outside:
    // the sum of all their bytes.
    __m256i bandGrey, outsideGrey, outsideTripled;
};

struct RowPointers {
    const uint8_t* grey;
    const uint8_t* band;
    const uint8_t* interior;
    OutsideRows::Window window;
};

__attribute__((target("avx2"))) inline __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 1 in the lanes flagged in `lanes` whose byte in `row` is set.
__attribute__((target("avx2"))) inline __m256i setIn(const uint8_t* row, __m256i lanes) {
    return _mm256_and_si256(_mm256_min_epu8(load(row), _mm256_set1_epi8(1)), lanes);
}

// A row's block of the 32 pixels from `at`, of which the last `fresh` are
// counted: the regions' pixels of the other lanes are taken as 0, and with
// `contrast` their outside counts are not moved. Counts are the set bits of
// a lane mask's sign bits, those of the other lanes cleared. A grey block
// masked to a region gives that region's grey sum as the sum of its absolute
// differences from zero, eight pixels to a 64-bit lane: no lane can
// overflow. The outside row is made on the way: the counts are moved and
// stored, and the row is where they are 0.
//
// A block wholly outside the row's columns `lo` to `hi` has no band or
// interior pixel, and no grown row within reach sets any of its columns:
// its counts are 0 and it is all outside. Its grey is then only summed, and
// without `contrast` not even made.
template <bool contrast>
struct BlockSums {
    Totals t;
    RowPointers r;
    const uint8_t* bgr;  // the row's BGR pixels, or null where the grey row holds its grey
    int lo, hi;
    __m256i interiorAbove, bandAbove;

    __attribute__((target("avx2"))) static uint32_t bitsOf(__m256i mask) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(mask));
    }
    __attribute__((target("avx2"))) static int countOf(uint32_t bits) { return __builtin_popcount(bits); }

    __attribute__((target("avx2"))) __m256i greyAt(int at) const {
        if (!bgr) return load(r.grey + at);
        return grey::greyOf(bgr + 3 * at);
    }

    __attribute__((target("avx2"))) void operator()(int at, int fresh) {
        if (at + kLanes <= lo || at > hi) {
            if (contrast) allOutside(at, fresh);
            return;
        }
        const __m256i g = greyAt(at);
        const __m256i zero = _mm256_setzero_si256();
        const uint32_t freshBits = ~0u << (kLanes - fresh);
        const uint32_t outsideInterior = bitsOf(_mm256_cmpeq_epi8(load(r.interior + at), zero));
        // g ≤ level exactly where the saturating difference is 0.
        const uint32_t notBright = bitsOf(_mm256_cmpeq_epi8(_mm256_subs_epu8(g, interiorAbove), zero));
        t.inside += countOf(~outsideInterior & freshBits);
        t.bright += countOf(~(outsideInterior | notBright) & freshBits);
        if (!contrast) return;
        const __m256i lanes = load(kTailLanes + fresh);
        const __m256i dim = _mm256_cmpeq_epi8(_mm256_subs_epu8(g, bandAbove), zero);
        const __m256i offBand = _mm256_cmpeq_epi8(_mm256_and_si256(load(r.band + at), lanes), zero);
        const __m256i notCounted = _mm256_or_si256(dim, offBand);
        t.bandGrey = _mm256_add_epi64(t.bandGrey, _mm256_sad_epu8(_mm256_andnot_si256(notCounted, g), zero));
        t.bandCount += countOf(~bitsOf(notCounted));
        uint8_t* const counts = r.window.counts + at;
        __m256i count = load(counts);
        if (r.window.add) count = _mm256_add_epi8(count, setIn(r.window.add + at, lanes));
        if (r.window.drop) count = _mm256_sub_epi8(count, setIn(r.window.drop + at, lanes));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts), count);
        const __m256i out = _mm256_and_si256(_mm256_cmpeq_epi8(count, zero), lanes);
        t.outsideGrey = _mm256_add_epi64(t.outsideGrey, _mm256_sad_epu8(_mm256_and_si256(out, g), zero));
        t.outsideCount += countOf(bitsOf(out));
    }

    __attribute__((target("avx2"))) void allOutside(int at, int fresh) {
        const __m256i zero = _mm256_setzero_si256();
        t.outsideCount += fresh;
        const uint8_t* const p = bgr ? bgr + 3 * at : nullptr;
        if (p && fresh == kLanes && grey::allGrey(p)) {
            const __m256i bytes = _mm256_add_epi64(_mm256_add_epi64(_mm256_sad_epu8(load(p), zero),
                                                                    _mm256_sad_epu8(load(p + kLanes), zero)),
                                                   _mm256_sad_epu8(load(p + 2 * kLanes), zero));
            t.outsideTripled = _mm256_add_epi64(t.outsideTripled, bytes);
        } else {
            const __m256i lanes = load(kTailLanes + fresh);
            t.outsideGrey =
                _mm256_add_epi64(t.outsideGrey, _mm256_sad_epu8(_mm256_and_si256(greyAt(at), lanes), zero));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.window.counts + at), zero);
    }
};

__attribute__((target("avx2"))) inline int64_t total(__m256i v) {
    const __m128i pairs = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return static_cast<int64_t>(_mm_cvtsi128_si64(pairs)) + static_cast<int64_t>(_mm_extract_epi64(pairs, 1));
}

// A row of at least one block, all in vectors: its last pixels are the last
// lanes of a block ending at the row's end, the lanes before them masked
// off. The grey comes from the grey row, or straight from the BGR row.
template <bool contrast>
__attribute__((target("avx2"))) void sumVectors(RegionSums& sums, const RowPointers& r, const uint8_t* bgr, int cols,
                                                int lo, int hi, int interiorLevel, int bandLevel) {
    const __m256i zero = _mm256_setzero_si256();
    BlockSums<contrast> block{{0, 0, 0, 0, zero, zero, zero},
                              r,
                              bgr,
                              lo,
                              hi,
                              _mm256_set1_epi8(static_cast<char>(interiorLevel)),
                              _mm256_set1_epi8(static_cast<char>(bandLevel))};
    grey::forEachBlockOf(cols, block);
    const Totals& t = block.t;
    sums.bright += t.bright;
    sums.interior += t.inside;
    sums.bandGrey += total(t.bandGrey);
    sums.band += t.bandCount;
    sums.outsideGrey += total(t.outsideGrey) + total(t.outsideTripled) / 3;
    sums.outside += t.outsideCount;
}

// Rows of a block or more, where the processor has AVX2.
bool hasVectorRows(int cols) { return hasAvx2() && cols >= kLanes; }

// The crop's rows lie a frame's row apart, and the frame is read from far
// caches: the processor's own fetching ahead starts again on every row, so
// the next row is asked for while this one is summed.
void prefetchRow(const uint8_t* row, int bytes) {
    constexpr int kLine = 64;
    for (int at = 0; at < bytes; at += kLine) _mm_prefetch(reinterpret_cast<const char*>(row + at), _MM_HINT_T0);
}

#else

bool hasVectorRows(int) { return false; }

#endif

// One pass over the crop taking the interior's counts and, with `contrast`,
// the band's and the outside's too. A BGR crop's rows of a block or more
// are turned grey block by block as they are summed; other crops are made
// grey a few rows at a time.
template <bool contrast>
RegionSums sumPass(const StructureRegions& r, int interiorLevel, int bandLevel, RegionPlanes& planes) {
    RegionSums sums;
    const int rows = r.frame.rows, cols = r.frame.cols;
    const bool vectors = hasVectorRows(cols);
    const bool greyInPass = vectors && r.frame.type() == CV_8UC3;
    std::optional<OutsideRows> outsideRows;
    if (contrast) outsideRows.emplace(r.grownRows, planes.row(0, cols), planes.row(1, cols));
    for (int top = 0; top < rows; top += RegionPlanes::kGreyRows) {
        const int bottom = std::min(rows, top + RegionPlanes::kGreyRows);
        cv::Mat greyRows;
        if (!greyInPass) {
            greyRows = planes.greyRows(bottom - top, cols);
            bgrToGreySerial(r.frame.rowRange(top, bottom), greyRows);
        }
        for (int y = top; y < bottom; ++y) {
            const uint8_t* grey = greyInPass ? nullptr : greyRows.ptr<uint8_t>(y - top);
            const uint8_t* band = r.band.ptr<uint8_t>(y);
            const uint8_t* interior = r.interior.ptr<uint8_t>(y);
#if ORBELIN_X86_VECTORS()
            if (vectors) {
                if (greyInPass && y + 1 < rows) prefetchRow(r.frame.ptr<uint8_t>(y + 1), 3 * cols);
                const RowPointers row{grey, band, interior,
                                      contrast ? outsideRows->step() : OutsideRows::Window{nullptr, nullptr, nullptr}};
                sumVectors<contrast>(sums, row, greyInPass ? r.frame.ptr<uint8_t>(y) : nullptr, cols,
                                     r.inPlay.lo[y], r.inPlay.hi[y], interiorLevel, bandLevel);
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
