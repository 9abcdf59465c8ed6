/*
 * Finds a picture's width and height from a few bytes of its file, so that an oversized one can be
 * refused before decoding. checkedImageSize calls imageHeaderSize, which reads the first 64 bytes,
 * picks the format by its magic, and either takes the size from a fixed offset or passes the open
 * reader to a parser that seeks further. Where the bytes run out or do not fit the format the
 * answer is nullopt, which checkedImageSize turns into an InputError.
 */
#include "gate/inputs/image_header.h"

#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace orbelin_gate {

namespace {

// Enough for every fixed header below; JPEG and TIFF seek further.
constexpr size_t kHeadBytes = 64;
// JPEG segments walked before the frame header; a real file has a handful.
constexpr int kMaxJpegSegments = 4096;

class HeaderReader {
public:
    explicit HeaderReader(const std::string& path) : in_(path, std::ios::binary) {
        if (!in_) throw InputError("cannot read '" + path + "': " + std::strerror(errno));
    }
    // `n` bytes from `offset`, or fewer at the end of the file.
    std::vector<uint8_t> at(uint64_t offset, size_t n) {
        std::vector<uint8_t> bytes(n);
        // An earlier read past the end leaves the fail bit set, and seekg would then do nothing;
        // clearing it makes each call independent of the last.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
        // Callers must check the size of what comes back: an offset past the end gives an empty
        // vector, not an error.
        bytes.resize(in_ ? n : static_cast<size_t>(std::max<std::streamsize>(0, in_.gcount())));
        return bytes;
    }

private:
    std::ifstream in_;
};

// The bytes 01 02 read as 258 big-endian and 513 little-endian. These helpers check no length; the
// caller must have enough bytes after p.
uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[1] << 8 | p[0]); }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le32(const uint8_t* p) { return le16(p + 2) << 16 | le16(p); }
uint32_t le24(const uint8_t* p) { return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]); }

bool starts(const std::vector<uint8_t>& h, const char* magic, size_t at = 0) {
    const size_t n = std::strlen(magic);
    return h.size() >= at + n && std::memcmp(h.data() + at, magic, n) == 0;
}

std::optional<cv::Size> sized(uint64_t width, uint64_t height) {
    // Sizes beyond int are refused by the limit long before; keep them countable.
    constexpr uint64_t kLargest = 1u << 30;
    // With each side capped at 2^30, the product in checkedImageSize is at most 2^60 and fits its
    // 64 bits.
    return cv::Size(static_cast<int>(std::min(width, kLargest)), static_cast<int>(std::min(height, kLargest)));
}

std::optional<cv::Size> jpegSize(HeaderReader& r) {
    uint64_t at = 2;
    for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
        // Nine bytes cover the marker (2), segment length (2), sample precision (1), height (2)
        // and width (2), so height lies at 5 and width at 7.
        const std::vector<uint8_t> m = r.at(at, 9);
        if (m.size() < 4 || m[0] != 0xff) return std::nullopt;
        const uint8_t code = m[1];
        if (code == 0xff) {  // a fill byte before the marker
            ++at;
            continue;
        }
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditioning).
        const bool frameHeader = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
        if (frameHeader) return m.size() < 9 ? std::nullopt : sized(be16(&m[7]), be16(&m[5]));
        const bool standalone = code == 0x01 || (code >= 0xd0 && code <= 0xd8);
        // A segment's length counts its own two bytes but not the marker's: a segment at offset 2
        // with length 16 puts the next marker at 20. Standalone markers have no length field.
        at += standalone ? 2 : 2 + be16(&m[2]);
    }
    return std::nullopt;
}

std::optional<cv::Size> tiffSize(HeaderReader& r, bool little) {
    const auto u16 = [&](const uint8_t* p) { return little ? le16(p) : be16(p); };
    const auto u32 = [&](const uint8_t* p) { return little ? le32(p) : be32(p); };
    const std::vector<uint8_t> head = r.at(0, 8);
    if (head.size() < 8 || u16(&head[2]) != 42) return std::nullopt;  // 43 is BigTIFF
    const uint64_t ifd = u32(&head[4]);
    const std::vector<uint8_t> count = r.at(ifd, 2);
    if (count.size() < 2) return std::nullopt;
    const uint32_t entries = u16(count.data());
    constexpr size_t kEntry = 12;
    // The entry count has 16 bits, so this asks for at most 65535 * 12 = 786420 bytes, whatever
    // the file claims.
    const std::vector<uint8_t> table = r.at(ifd + 2, entries * kEntry);
    if (table.size() < entries * kEntry) return std::nullopt;
    constexpr uint32_t kWidthTag = 256, kLengthTag = 257, kShort = 3, kLong = 4;
    std::optional<uint32_t> width, height;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = &table[i * kEntry];
        const uint32_t tag = u16(e), type = u16(e + 2);
        if ((tag != kWidthTag && tag != kLengthTag) || (type != kShort && type != kLong)) continue;
        // The value sits in the entry itself, and a SHORT fills the first two of its four bytes in
        // either byte order. Big-endian 02 80 00 00 is 640 as a SHORT but would be 41943040 if
        // read as a LONG.
        const uint32_t v = type == kShort ? u16(e + 8) : u32(e + 8);
        (tag == kWidthTag ? width : height) = v;
    }
    if (!width || !height) return std::nullopt;
    return sized(*width, *height);
}

std::optional<cv::Size> webpSize(const std::vector<uint8_t>& h) {
    // The canvas sides are stored less one, in 24 bits each: a stored 639 means 640.
    if (starts(h, "VP8X", 12) && h.size() >= 30) return sized(le24(&h[24]) + 1ull, le24(&h[27]) + 1ull);
    if (starts(h, "VP8L", 12) && h.size() >= 25 && h[20] == 0x2f) {
        // Lossless WebP packs both sides, again less one, into 14 bits each, width lowest.
        const uint32_t bits = le32(&h[21]);
        return sized((bits & 0x3fff) + 1ull, ((bits >> 14) & 0x3fff) + 1ull);
    }
    // In lossy WebP the top two bits of each 16-bit side are a scaling hint, so they are masked
    // off.
    if (starts(h, "VP8 ", 12) && h.size() >= 30 && h[23] == 0x9d && h[24] == 0x01 && h[25] == 0x2a)
        return sized(le16(&h[26]) & 0x3fff, le16(&h[28]) & 0x3fff);
    return std::nullopt;
}

// The numbers after a PNM magic, comments skipped; PAM's WIDTH and HEIGHT lines.
std::optional<cv::Size> pnmSize(HeaderReader& r) {
    constexpr size_t kPnmHead = 4096;
    const std::vector<uint8_t> h = r.at(0, kPnmHead);
    const std::string text(h.begin(), h.end());
    if (text[1] == '7') {
        const size_t w = text.find("\nWIDTH "), ht = text.find("\nHEIGHT ");
        if (w == std::string::npos || ht == std::string::npos) return std::nullopt;
        return sized(std::strtoull(text.c_str() + w + 7, nullptr, 10), std::strtoull(text.c_str() + ht + 8, nullptr, 10));
    }
    std::vector<uint64_t> numbers;
    // For "P5", a comment line, then "640 480" and "255", this collects 640 and 480 and stops
    // before the third number.
    for (size_t i = 2; i < text.size() && numbers.size() < 2;) {
        const char c = text[i];
        if (c == '#') {
            i = text.find('\n', i);
            if (i == std::string::npos) return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            size_t end = i;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - i < 12) ++end;
            // A number that touches the end of the text may go on past what was read, so it counts
            // as no size.
            if (end == text.size()) return std::nullopt;
            numbers.push_back(std::strtoull(text.substr(i, end - i).c_str(), nullptr, 10));
            i = end;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (numbers.size() < 2) return std::nullopt;
    return sized(numbers[0], numbers[1]);
}

}  // namespace

std::optional<cv::Size> imageHeaderSize(const std::string& path) {
    HeaderReader r(path);
    const std::vector<uint8_t> h = r.at(0, kHeadBytes);
    if (starts(h, "\x89PNG\r\n\x1a\n") && starts(h, "IHDR", 12) && h.size() >= 24)
        return sized(be32(&h[16]), be32(&h[20]));
    if (h.size() >= 3 && h[0] == 0xff && h[1] == 0xd8 && h[2] == 0xff) return jpegSize(r);
    if (starts(h, "BM") && h.size() >= 26) {
        // The 12-byte header has 16-bit sides; the others are read as signed 32-bit, where a
        // negative height marks rows stored top-down, so the sign is dropped.
        constexpr uint32_t kCoreHeader = 12;
        if (le32(&h[14]) == kCoreHeader) return sized(le16(&h[18]), le16(&h[20]));
        const auto width = static_cast<int32_t>(le32(&h[18])), height = static_cast<int32_t>(le32(&h[22]));
        return sized(static_cast<uint64_t>(std::llabs(width)), static_cast<uint64_t>(std::llabs(height)));
    }
    if (starts(h, "II*")) return tiffSize(r, true);
    if (starts(h, "MM")) return tiffSize(r, false);
    if (starts(h, "RIFF") && starts(h, "WEBP", 8)) return webpSize(h);
    if (h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '7') return pnmSize(r);
    if (starts(h, "\x59\xa6\x6a\x95") && h.size() >= 12) return sized(be32(&h[4]), be32(&h[8]));
    return std::nullopt;
}

cv::Size checkedImageSize(const std::string& path) {
    const std::optional<cv::Size> size = imageHeaderSize(path);
    if (!size)
        throw InputError("cannot read '" + path +
                         "' as an image: no size in its header as PNG, JPEG, BMP, TIFF, WebP, PNM or Sun raster, "
                         "the formats whose size the tool checks before decoding");
    // Multiplied in 64 bits: 100000 x 100000 is 10000000000, which would wrap in 32 bits and could
    // slip under the limit.
    const uint64_t pixels = static_cast<uint64_t>(size->width) * static_cast<uint64_t>(size->height);
    if (pixels > inputLimits().maxPixels)
        throw InputError("'" + path + "' is " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                         " pixels, more than the limit of " + std::to_string(inputLimits().maxPixels) +
                         " (raise it with --max-pixels)");
    return *size;
}

}  // namespace orbelin_gate
