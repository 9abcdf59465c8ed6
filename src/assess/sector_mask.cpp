// The fan search's picture of echo data, 64 pixels a word: the threshold,
// the clean-up by the 5x5 square and the runs of the largest region. A
// square's erosion or dilation of 0/1 pixels is the AND or the OR of its
// window, which on words is a few shifts a word for a row's window and a
// few words a word for a column's.
#include "assess/sector_steps.h"
#include "core/cpu_features.h"

#if ORBELIN_X86_VECTORS()
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace orbelin_assess::sector_steps {

namespace {

// Outside the fan a scanner writes black, and lossy JPEG rings a few grey
// levels beside the fan's edges; inside, even blood pools carry some
// speckle. A pixel above this grey level is echo data.
constexpr uint8_t kEchoLevel = 8;
constexpr uint64_t kAllSet = ~uint64_t{0};

// The bits of a row's last word that are pixels.
uint64_t lastWordBits(int width) {
    const int inLast = width & 63;
    return inLast ? (uint64_t{1} << inLast) - 1 : kAllSet;
}

// Eight pixels' "above kEchoLevel" as the low bits of a byte, pixel i at bit i:
// each byte's top bit is set when its low seven bits reach kEchoLevel + 1 or
// its own top bit is set, and the multiplication gathers the top bits.
uint64_t echoByteOf(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL, kTop = 0x8080808080808080ULL;
    constexpr uint64_t kLift = 0x0101010101010101ULL * (0x7f - kEchoLevel);
    const uint64_t top = (((v & kLow7) + kLift) | v) & kTop;
    return ((top >> 7) * 0x0102040810204080ULL) >> 56;
}

void thresholdRow(const uint8_t* grey, int width, uint64_t* out, bool vectors) {
    const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
    std::fill_n(out, words, uint64_t{0});
    int x = 0;
#if ORBELIN_X86_VECTORS()
    if (vectors) {
        const __m128i level = _mm_set1_epi8(static_cast<char>(kEchoLevel));
        // At most the level where the minimum with it is the pixel itself.
        const auto notEcho = [&](int at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + at));
            return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, level), v)))};
        };
        for (; x + 64 <= width; x += 64)
            out[x >> 6] = ~(notEcho(x) | notEcho(x + 16) << 16 | notEcho(x + 32) << 32 | notEcho(x + 48) << 48);
        for (; x + 16 <= width; x += 16) out[x >> 6] |= (~notEcho(x) & 0xffffu) << (x & 63);
    }
#else
    static_cast<void>(vectors);
#endif
    for (; x + 8 <= width; x += 8) out[x >> 6] |= echoByteOf(grey + x) << (x & 63);
    for (; x < width; ++x) out[x >> 6] |= uint64_t{grey[x] > kEchoLevel} << (x & 63);
}

template <bool erode>
uint64_t combine(uint64_t a, uint64_t b) {
    return erode ? a & b : a | b;
}

// One row's window pass of half-side `R`, `words` words from `in` to `out`.
// Pixels beyond the row are left out of the window, as OpenCV's default
// border does for both operations: the identity of AND (set) for an
// erosion, of OR for a dilation.
template <bool erode, int R>
void rowPass(const uint64_t* in, uint64_t* out, std::size_t words, uint64_t lastBits) {
    constexpr uint64_t outside = erode ? kAllSet : 0;
    const auto window = [](uint64_t before, uint64_t here, uint64_t after) {
        uint64_t v = here;
        for (int d = 1; d <= R; ++d) {
            v = combine<erode>(v, (here << d) | (before >> (64 - d)));  // pixel x - d at x
            v = combine<erode>(v, (here >> d) | (after << (64 - d)));   // pixel x + d at x
        }
        return v;
    };
    const uint64_t last = (in[words - 1] & lastBits) | (outside & ~lastBits);
    uint64_t before = outside;
    for (std::size_t i = 0; i + 1 < words; ++i) {
        out[i] = window(before, in[i], i + 2 < words ? in[i + 1] : last);
        before = in[i];
    }
    out[words - 1] = window(before, last, outside) & lastBits;
}

// Along columns: each row of `out` combines the rows of `in` within `R`.
template <bool erode, int R>
void columnPass(const Mask& in, Mask& out) {
    for (int y = 0; y < in.height; ++y) {
        const int lo = std::max(0, y - R), hi = std::min(in.height - 1, y + R);
        uint64_t* o = out.row(y);
        std::copy_n(in.row(lo), in.stride, o);
        for (int r = lo + 1; r <= hi; ++r) {
            const uint64_t* w = in.row(r);
            for (std::size_t i = 0; i < in.stride; ++i) o[i] = combine<erode>(o[i], w[i]);
        }
    }
}

// The erosion or dilation of `m` by the square of half-side R, by way of `spare`.
template <bool erode, int R>
void morph(Mask& m, Mask& spare) {
    const uint64_t lastBits = lastWordBits(m.width);
    for (int y = 0; y < m.height; ++y) rowPass<erode, R>(m.row(y), spare.row(y), m.stride, lastBits);
    columnPass<erode, R>(spare, m);
}

int nextBit(const uint64_t* row, std::size_t words, int from, bool set) {
    std::size_t i = static_cast<std::size_t>(from) >> 6;
    const uint64_t flip = set ? 0 : kAllSet;
    uint64_t w = (row[i] ^ flip) & (kAllSet << (from & 63));
    while (!w) {
        if (++i == words) return static_cast<int>(words * 64);
        w = row[i] ^ flip;
    }
    return static_cast<int>(i * 64) + __builtin_ctzll(w);
}

std::size_t rootOf(std::vector<Run>& runs, std::size_t i) {
    while (runs[i].parent != i) {
        runs[i].parent = runs[runs[i].parent].parent;
        i = runs[i].parent;
    }
    return i;
}

}  // namespace

Mask::Mask(int w, int h)
    : width(w), height(h), stride((static_cast<std::size_t>(w) + 63) / 64),
      words(stride * static_cast<std::size_t>(h), 0) {}

// A band of rows reaching kCleanupReach beyond the rows wanted (or to the
// picture's edge): the band's own edges are then no nearer to a wanted row
// than the four passes reach, so its bits are the whole picture's.
Mask cleanEchoRows(const cv::Mat& grey, int first, int last) {
    const int lo = std::max(0, first - kCleanupReach), hi = std::min(grey.rows - 1, last + kCleanupReach);
    Mask m(grey.cols, hi - lo + 1), spare(grey.cols, hi - lo + 1);
    const bool vectors = orbelin::hasVectorPaths();
    for (int y = lo; y <= hi; ++y) thresholdRow(grey.ptr<uint8_t>(y), grey.cols, m.row(y - lo), vectors);
    // The closing's erosion and the opening's are one by the 9x9 square:
    // clipped to the picture, the windows of a window's pixels make up the
    // larger window, clipped too.
    morph<false, kCleanupRadius>(m, spare);
    morph<true, 2 * kCleanupRadius>(m, spare);
    morph<false, kCleanupRadius>(m, spare);
    if (first == lo && last == hi) return m;
    Mask wanted(grey.cols, last - first + 1);
    std::copy_n(m.row(first - lo), wanted.words.size(), wanted.words.data());
    return wanted;
}

Mask cleanEchoMask(const cv::Mat& grey) { return cleanEchoRows(grey, 0, grey.rows - 1); }

void runsOfRow(const Mask& m, int y, std::vector<Run>& out) {
    const uint64_t* row = m.row(y);
    // The bits beyond the width are 0: a run ends at the width at the latest.
    for (int x = nextBit(row, m.stride, 0, true); x < m.width;) {
        const int end = nextBit(row, m.stride, x, false);
        out.push_back({y, x, end - 1, 0});
        x = end < m.width ? nextBit(row, m.stride, end, true) : m.width;
    }
}

// A region's root is its first run, the one holding its first pixel.
std::vector<Run> largestRegion(const Mask& m) {
    std::vector<Run> runs;
    for (int y = 0; y < m.height; ++y) runsOfRow(m, y, runs);
    for (std::size_t i = 0; i < runs.size(); ++i) runs[i].parent = i;
    std::size_t above = 0, rowStart = 0;  // runs of the row above: [above, rowStart)
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i == 0 || runs[i].y != runs[i - 1].y) {
            above = rowStart;
            rowStart = i;
            if (above < rowStart && runs[above].y != runs[i].y - 1) above = rowStart;
        }
        // Runs of adjacent rows touch when they overlap or meet at a corner.
        // Runs above that end left of this one end left of the next ones too.
        while (above < rowStart && runs[above].last + 1 < runs[i].first) ++above;
        for (std::size_t j = above; j < rowStart && runs[j].first <= runs[i].last + 1; ++j) {
            const std::size_t a = rootOf(runs, i), b = rootOf(runs, j);
            runs[std::max(a, b)].parent = std::min(a, b);
        }
    }
    std::vector<std::size_t> sizes(runs.size(), 0);
    for (std::size_t i = 0; i < runs.size(); ++i)
        sizes[rootOf(runs, i)] += static_cast<std::size_t>(runs[i].last - runs[i].first + 1);
    const std::size_t largest = static_cast<std::size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::vector<Run> region;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (rootOf(runs, i) == largest) region.push_back(runs[i]);
    return region;
}

}  // namespace orbelin_assess::sector_steps
