#pragma once
// Finding where a run of equal bytes ends, eight bytes at a time: the masks
// and bands are scanned run by run, and most of their runs are long.
#include <cstdint>
#include <cstring>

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

// Position of the first flagged byte of a non-zero word of flags (0x80 per byte).
inline int firstFlagged(std::uint64_t flags) { return __builtin_ctzll(flags) / kWord; }

}  // namespace byte_runs_detail

// The first index from x on, before end, whose byte differs from value; end if none.
inline int firstDiffering(const std::uint8_t* row, int x, int end, std::uint8_t value) {
    using namespace byte_runs_detail;
    const std::uint64_t same = kOnes * value;
    for (; x + kWord <= end; x += kWord) {
        const std::uint64_t differ = load(row + x) ^ same;
        if (differ != 0) return x + firstFlagged(differ);
    }
    while (x < end && row[x] == value) ++x;
    return x;
}

// The first index from x on, before end, whose byte is value; end if none.
inline int firstEqual(const std::uint8_t* row, int x, int end, std::uint8_t value) {
    using namespace byte_runs_detail;
    const std::uint64_t same = kOnes * value;
    for (; x + kWord <= end; x += kWord) {
        const std::uint64_t v = load(row + x) ^ same;  // zero bytes where equal
        // The lowest flag of this zero-byte test is exact; only higher ones
        // can be false.
        const std::uint64_t zeros = (v - kOnes) & ~v & kHighs;
        if (zeros != 0) return x + firstFlagged(zeros);
    }
    while (x < end && row[x] != value) ++x;
    return x;
}

}  // namespace orbelin
