#pragma once
// Finding where a run of equal bytes ends, sixteen bytes (or two words) at a
// time: the structure masks are scanned run by run, and most of their runs
// are long.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/cpu_features.h"

#if ORBELIN_X86_VECTORS()
#include <emmintrin.h>
#endif

namespace orbelin {

namespace byte_runs_detail {

constexpr int kWord = 8;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lowest byte of a loaded word is the first");

inline std::uint64_t load(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, kWord);
    return w;
}

// Position of the first flagged byte of a non-zero word of flags.
inline int firstFlagged(std::uint64_t flags) { return __builtin_ctzll(flags) / kWord; }

// Flags, in a word of bytes XORed with the value sought, the bytes that end
// the run: those equal to it (zero here) when `equal`, else those differing
// (non-zero). The lowest flag is exact; the zero-byte test can raise false
// ones above it, where a borrow ran on from a zero byte below.
template <bool equal>
std::uint64_t runEnds(std::uint64_t w) {
    if constexpr (equal)
        return (w - kOnes) & ~w & kHighs;
    else
        return w;
}

#if ORBELIN_X86_VECTORS()

constexpr int kLanes = 16;

// A bit for each of the sixteen bytes from p that ends the run: equal to value
// (`equal`) or differing from it (not `equal`).
template <bool equal>
[[gnu::always_inline]] inline unsigned laneEnds(const std::uint8_t* p, __m128i same) {
    const auto equals = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), same)));
    return equal ? equals : equals ^ 0xffffu;
}

#endif

// The first index from x on, before end, where a run of bytes other than
// value (`equal`) or of value (not `equal`) ends; end if none. Byte by byte.
template <bool equal>
[[gnu::always_inline]] inline int runEndByByte(const std::uint8_t* row, int x, int end, std::uint8_t value) {
    while (x < end && (row[x] == value) != equal) ++x;
    return x;
}

// The same two words a step, then one word, then the last bytes as the tail
// of the word ending at end; rows shorter than a word byte by byte.
template <bool equal>
[[gnu::always_inline]] inline int runEndByWords(const std::uint8_t* row, int x, int end, std::uint8_t value) {
    const std::uint64_t same = kOnes * value;
    for (; x + 2 * kWord <= end; x += 2 * kWord) {
        const std::uint64_t low = runEnds<equal>(load(row + x) ^ same);
        const std::uint64_t high = runEnds<equal>(load(row + x + kWord) ^ same);
        if ((low | high) != 0) return x + (low != 0 ? firstFlagged(low) : kWord + firstFlagged(high));
    }
    if (x + kWord <= end) {
        const std::uint64_t flags = runEnds<equal>(load(row + x) ^ same);
        if (flags != 0) return x + firstFlagged(flags);
        x += kWord;
    }
    if (x == end) return end;
    if (end >= kWord) {
        // The bytes before x drop out; the zero bytes shifted in stand past end.
        const int seen = x - (end - kWord);
        const std::uint64_t flags = runEnds<equal>((load(row + end - kWord) ^ same) >> (seen * kWord));
        return flags != 0 ? std::min(x + firstFlagged(flags), end) : end;
    }
    return runEndByByte<equal>(row, x, end, value);
}

#if ORBELIN_X86_VECTORS()

// The same a vector a step, then the last bytes as the tail of the step
// ending at end; rows shorter than a step byte by byte.
template <bool equal>
[[gnu::always_inline]] inline int runEndByLanes(const std::uint8_t* row, int x, int end, std::uint8_t value) {
    const __m128i sameLanes = _mm_set1_epi8(static_cast<char>(value));
    for (; x + kLanes <= end; x += kLanes) {
        const unsigned ends = laneEnds<equal>(row + x, sameLanes);
        if (ends != 0) return x + __builtin_ctz(ends);
    }
    if (x == end) return end;
    if (end >= kLanes) {
        // The bytes before x drop out.
        const unsigned ends = laneEnds<equal>(row + end - kLanes, sameLanes) >> (x - (end - kLanes));
        return ends != 0 ? x + __builtin_ctz(ends) : end;
    }
    return runEndByByte<equal>(row, x, end, value);
}

#endif

// By vectors where `vectors` (hasVectorPaths(), asked once by the caller for
// a whole scan) says they run, else by words.
template <bool equal>
[[gnu::always_inline]] inline int runEnd(const std::uint8_t* row, int x, int end, std::uint8_t value,
                                         [[maybe_unused]] bool vectors) {
#if ORBELIN_X86_VECTORS()
    if (vectors) return runEndByLanes<equal>(row, x, end, value);
#endif
    return runEndByWords<equal>(row, x, end, value);
}

}  // namespace byte_runs_detail

// The first index from x on, before end, whose byte differs from value; end
// if none. row[0, end) must be readable. `vectors` is hasVectorPaths().
inline int firstDiffering(const std::uint8_t* row, int x, int end, std::uint8_t value, bool vectors) {
    return byte_runs_detail::runEnd<false>(row, x, end, value, vectors);
}

// The first index from x on, before end, whose byte is value; end if none.
// row[0, end) must be readable. `vectors` is hasVectorPaths().
inline int firstEqual(const std::uint8_t* row, int x, int end, std::uint8_t value, bool vectors) {
    return byte_runs_detail::runEnd<true>(row, x, end, value, vectors);
}

}  // namespace orbelin
