#include "archive_plugin/own_objects.h"

#include <cstdint>
#include <optional>

namespace orbelin_archive {

namespace {

// GCC and Clang both have it; the 2.25 form is one number of 128 bits.
__extension__ typedef unsigned __int128 U128;

constexpr char kUuidRoot[] = "2.25.";
// The plugin's half of every identifier: a random number fixed once, with
// the UUID version 8 (its own layout) in bits 12 to 15.
constexpr uint64_t kOwnHalf = 0x6f72b3e1c5d48a2dull;
constexpr uint64_t kVersionMask = 0xf000ull, kVersion8 = 0x8000ull;
constexpr uint64_t kHigh = (kOwnHalf & ~kVersionMask) | kVersion8;
// The RFC 4122 variant, 10 in the two top bits of the second half.
constexpr uint64_t kVariantMask = 0xc000000000000000ull, kVariant = 0x8000000000000000ull;
constexpr int kMaxDigits = 39;  // of a 128-bit number

enum class Role : uint8_t { ReportInstance = 1, ReportSeries, StateInstance, StateSeries };

// 64-bit FNV-1a over the UID and the role, finished by SplitMix64's mixer so
// that nearby UIDs land far apart.
uint64_t lowHalf(const std::string& uid, Role role) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&](unsigned char c) {
        h ^= c;
        h *= 0x100000001b3ull;
    };
    for (const char c : uid) mix(static_cast<unsigned char>(c));
    mix(0);
    mix(static_cast<unsigned char>(role));
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    h ^= h >> 31;
    return (h & ~kVariantMask) | kVariant;
}

std::string decimal(U128 n) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    } while (n != 0);
    return digits;
}

std::string uidOf(const std::string& segmentationUid, Role role) {
    return kUuidRoot + decimal((static_cast<U128>(kHigh) << 64) | lowHalf(segmentationUid, role));
}

std::optional<U128> number(const std::string& digits) {
    if (digits.empty() || digits.size() > kMaxDigits || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    U128 n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (n > (~static_cast<U128>(0) - digit) / 10) return std::nullopt;  // past 128 bits
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

OwnUids ownUidsFor(const std::string& segmentationUid) {
    return {{uidOf(segmentationUid, Role::ReportInstance), uidOf(segmentationUid, Role::ReportSeries)},
            {uidOf(segmentationUid, Role::StateInstance), uidOf(segmentationUid, Role::StateSeries)}};
}

bool isOwnUid(const std::string& sopInstanceUid) {
    const std::string root(kUuidRoot);
    if (sopInstanceUid.compare(0, root.size(), root) != 0) return false;
    const std::optional<U128> n = number(sopInstanceUid.substr(root.size()));
    return n && static_cast<uint64_t>(*n >> 64) == kHigh && (static_cast<uint64_t>(*n) & kVariantMask) == kVariant;
}

}  // namespace orbelin_archive
