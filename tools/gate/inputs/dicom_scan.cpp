/*
 * Walks the elements of a DICOM file one after another, skipping their values, and throws
 * InputError at the first one that breaks a limit or the expected structure. A file or a memory
 * buffer becomes a stream; the preamble is passed, the meta header gives the transfer syntax, and
 * the walk then reads the data set either straight from the stream or through an inflater. Both
 * sources share one interface, whose byte count decides where items and sequences end. Open
 * sequences and items sit on a vector, so nesting in the data costs no call stack here.
 */
#include "gate/inputs/dicom_scan.h"

#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/inputs/memory_stream.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctag.h>

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

namespace orbelin_gate {

namespace {

constexpr uint64_t kPreambleAndMagic = 132;
constexpr uint32_t kUndefinedLength = 0xffffffff;
// Larger than any position the walk reaches, so a level with this end is closed by its delimiter
// and not by the byte count.
constexpr uint64_t kOpenEnded = std::numeric_limits<uint64_t>::max();
constexpr uint16_t kMetaGroup = 0x0002, kItemGroup = 0xfffe;
constexpr uint16_t kItem = 0xe000, kItemEnd = 0xe00d, kSequenceEnd = 0xe0dd;
constexpr uint32_t kTransferSyntaxTag = 0x00020010, kPixelDataTag = 0x7fe00010;
constexpr size_t kChunk = 1 << 16;
constexpr uint64_t kBytesPerMegabyte = 1ull << 20;
// A transfer syntax UID is at most 64 characters.
constexpr uint32_t kMaxUidLength = 64;

// These three change how the walk reads; any other named syntax, the compressed image ones
// included, is walked as explicit little endian.
const char* const kImplicitLittle = "1.2.840.10008.1.2";
const char* const kExplicitBig = "1.2.840.10008.1.2.2";
const char* const kDeflated = "1.2.840.10008.1.2.1.99";

// Bytes in order, from the file or through the inflater; `at` counts them.
class Feed {
public:
    virtual ~Feed() = default;
    // False when the bytes end first.
    virtual bool read(uint8_t* out, size_t n) = 0;
    virtual bool skip(uint64_t n) = 0;
    // Position in the bytes the walk sees. For a deflated file that means inflated bytes, so item
    // ends and the positions in messages are measured there and not in the file.
    uint64_t at = 0;
};

// Shares its stream with metaTransferSyntax and explicitAhead, which also move it directly.
// Whoever does so has to put the stream back, or `at` no longer matches the bytes that come next.
class FileFeed : public Feed {
public:
    explicit FileFeed(std::istream& in) : in_(in) {
        in_.seekg(0, std::ios::end);
        // tellg gives -1 on a failed stream. Clamped to 0, the size then refuses a skip of one
        // byte or more.
        size_ = static_cast<uint64_t>(std::max<std::streamoff>(0, in_.tellg()));
        in_.seekg(0);
    }
    bool read(uint8_t* out, size_t n) override {
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        at += static_cast<uint64_t>(in_.gcount());
        return static_cast<size_t>(in_.gcount()) == n;
    }
    // Seeking past the end succeeds; the file's size tells.
    bool skip(uint64_t n) override {
        const auto here = static_cast<uint64_t>(std::max<std::streamoff>(0, in_.tellg()));
        // Compares n with what is left instead of adding it to the position. In a file of 1000
        // bytes with the stream at 900, a skip of 100 passes and one of 101 is refused; the min
        // keeps the subtraction from wrapping.
        if (!in_ || n > size_ - std::min(size_, here)) return false;
        in_.seekg(static_cast<std::streamoff>(n), std::ios::cur);
        at += n;
        return static_cast<bool>(in_);
    }
    // Raw bytes for the inflater: what is left, a piece at a time.
    size_t raw(uint8_t* out, size_t n) {
        // Leaves `at` alone, since compressed bytes have no position in the data set; InflateFeed
        // counts what comes out instead.
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<size_t>(in_.gcount());
    }

private:
    std::istream& in_;
    uint64_t size_ = 0;
};

// Inflates from wherever the source stands, so the meta header, which is not deflated, must be
// passed first. Copying is disabled because the destructor frees zlib's state, and a copy would
// free it a second time.
class InflateFeed : public Feed {
public:
    InflateFeed(FileFeed& source, std::string file) : source_(source), file_(std::move(file)) {
        // Raw deflate, no zlib header, as the deflated transfer syntax stores it.
        constexpr int kRawDeflate = -MAX_WBITS;
        if (inflateInit2(&z_, kRawDeflate) != Z_OK) throw InputError("cannot inflate '" + file_ + "': out of memory");
    }
    ~InflateFeed() override { inflateEnd(&z_); }
    InflateFeed(const InflateFeed&) = delete;
    InflateFeed& operator=(const InflateFeed&) = delete;

    bool read(uint8_t* out, size_t n) override { return pull(out, n); }
    // Deflated data cannot be seeked, so skipped bytes are inflated into a scratch buffer and
    // dropped. Going piece by piece also means that a huge declared length meets the
    // inflated-bytes limit in pull early, without a buffer of that length.
    bool skip(uint64_t n) override {
        std::array<uint8_t, kChunk> scratch{};
        for (; n > 0;) {
            const size_t step = static_cast<size_t>(std::min<uint64_t>(n, scratch.size()));
            if (!pull(scratch.data(), step)) return false;
            n -= step;
        }
        return true;
    }

private:
    bool pull(uint8_t* out, size_t n) {
        // Checked on the bytes asked for, before inflating them. With a limit of 100 and 90
        // already delivered, a request for 10 passes and one for 11 throws, even if the stream
        // would have ended sooner.
        if (at + n > inputLimits().maxInflatedBytes)
            throw InputError("'" + file_ + "' inflates to more than " +
                             std::to_string(inputLimits().maxInflatedBytes / kBytesPerMegabyte) +
                             " MB (raise the limit with --max-inflated-mb)");
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(n);
        while (z_.avail_out > 0 && !ended_) {
            // Input is refilled only once zlib has used up the last piece, as next_in still points
            // into in_ until then. No more raw bytes means a stream cut short: the loop stops and
            // the caller sees a short read.
            if (z_.avail_in == 0) {
                z_.next_in = in_.data();
                z_.avail_in = static_cast<uInt>(source_.raw(in_.data(), in_.size()));
                if (z_.avail_in == 0) break;
            }
            const int status = inflate(&z_, Z_NO_FLUSH);
            // The end is remembered because inflate must not be called for more after it; later
            // reads then come back short. Z_BUF_ERROR only says that this call made no progress,
            // so the loop goes on and refills.
            if (status == Z_STREAM_END) ended_ = true;
            else if (status != Z_OK && status != Z_BUF_ERROR)
                throw InputError("'" + file_ + "' is damaged: its deflated data set does not inflate");
        }
        const size_t got = n - z_.avail_out;
        at += got;
        return got == n;
    }

    FileFeed& source_;
    std::string file_;
    z_stream z_{};
    std::array<uint8_t, kChunk> in_{};
    bool ended_ = false;
};

// Both flags false means explicit little endian, the default for a syntax that is not singled out.
struct Syntax {
    bool implicit = false;
    bool bigEndian = false;
};

// A sequence holds items; an item holds elements. Each ends at a byte or at
// its delimiter (open-ended).
struct Level {
    bool sequence;
    bool fragments;  // encapsulated pixel data: its items are bytes
    uint64_t end;
    Syntax syntax;
    // The last element's tag in this item, for the ascending order check. anyTag tells whether
    // there has been one, so that a first element with tag 0 is not taken for a repeat.
    uint32_t lastTag = 0;
    bool anyTag = false;
    const CountedSequence* counted = nullptr;  // a top-level sequence whose items are bounded
    uint64_t items = 0;
};

// In explicit syntaxes these are followed by two reserved bytes and a 32-bit length, the others by
// a 16-bit length. A representation missing here would make the walk misread the length and lose
// its place.
bool longLengthVr(const char vr[2]) {
    static const std::array<const char*, 13> kLong = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                      "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* v : kLong)
        if (vr[0] == v[0] && vr[1] == v[1]) return true;
    return false;
}

bool knownVr(const char vr[2]) {
    static const std::array<const char*, 21> kShort = {"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                                       "FL", "FD", "IS", "LO", "LT", "PN", "SH",
                                                       "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    if (longLengthVr(vr)) return true;
    for (const char* v : kShort)
        if (vr[0] == v[0] && vr[1] == v[1]) return true;
    return false;
}

std::string tagText(uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", tag >> 16, tag & 0xffff);
    return text;
}

// Keeps references to the feed and to the counted sequences, and its levels point into the latter,
// so both must outlive it. scanStream uses it as a temporary, within one statement.
class Walk {
public:
    Walk(std::string file, Feed& feed, Syntax syntax, const std::vector<CountedSequence>& counted)
        : file_(std::move(file)), feed_(feed), counted_(counted) {
        // The data set itself is the bottom level. It is open-ended and is not popped, so
        // levels_.back() is valid throughout the walk.
        levels_.push_back(Level{false, false, kOpenEnded, syntax});
    }

    void run() {
        for (;;) {
            // Ended levels are closed before the next tag is read, since that tag belongs to
            // whatever level encloses them and has to be read in that level's syntax.
            closeEndedLevels();
            const uint64_t start = feed_.at;
            std::array<uint8_t, 4> t{};
            if (!feed_.read(t.data(), t.size())) return;  // the data set ends; DCMTK judges what is cut short
            const Syntax syntax = levels_.back().syntax;
            const uint32_t tag = static_cast<uint32_t>(u16(&t[0], syntax)) << 16 | u16(&t[2], syntax);
            // Items, delimiters and pixel data fragments count against the limit as well, because
            // each of them passes through here.
            count(start);
            if (tag >> 16 == kItemGroup) {
                delimiter(tag, start);
                continue;
            }
            element(tag, start);
        }
    }

private:
    static uint16_t u16(const uint8_t* p, Syntax s) {
        return static_cast<uint16_t>(s.bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
    static uint32_t u32(const uint8_t* p, Syntax s) {
        return s.bigEndian ? static_cast<uint32_t>(u16(p, s)) << 16 | u16(p + 2, s)
                           : static_cast<uint32_t>(u16(p + 2, s)) << 16 | u16(p, s);
    }

    [[noreturn]] void fail(uint64_t at, const std::string& what) const {
        throw InputError("'" + file_ + "' " + what + " (at byte " + std::to_string(at) + " of its data set)");
    }

    void count(uint64_t at) {
        if (++elements_ > inputLimits().maxDicomElements)
            fail(at, "has more than " + std::to_string(inputLimits().maxDicomElements) +
                         " elements (raise the limit with --max-dicom-elements)");
    }

    size_t sequenceDepth() const {
        size_t depth = 0;
        for (const Level& l : levels_) depth += l.sequence ? 1 : 0;
        return depth;
    }

    void closeEndedLevels() {
        // One byte position can end several levels: a sequence's last item and the sequence both
        // ending at byte 120 are popped together. If an element ran on to byte 124, the position
        // lies past the end and the file is refused.
        while (levels_.size() > 1 && levels_.back().end != kOpenEnded && feed_.at >= levels_.back().end) {
            if (feed_.at > levels_.back().end) fail(feed_.at, "is damaged: an element runs past the end of its item");
            levels_.pop_back();
        }
    }

    uint32_t length(Syntax s) {
        std::array<uint8_t, 4> l{};
        // A length cut short reads as 0. The feed has run out by then, so the walk cannot get as
        // far as another element.
        if (!feed_.read(l.data(), l.size())) return 0;
        return u32(l.data(), s);
    }

    // Measured from the byte after the length field, so it must be called once that field is read
    // and before anything else is: at byte 20 a length of 100 ends at 120.
    uint64_t endOf(uint32_t len) const { return len == kUndefinedLength ? kOpenEnded : feed_.at + len; }

    void delimiter(uint32_t tag, uint64_t start) {
        const uint16_t kind = tag & 0xffff;
        // A copy, because pushing or popping levels below would leave a reference dangling. The
        // item count therefore has to be raised on levels_.back() itself.
        const Level top = levels_.back();
        const uint32_t len = length(top.syntax);
        if (kind == kItem) {
            if (!top.sequence) fail(start, "is damaged: an item stands outside a sequence");
            // Counts the item before comparing, so with `most` at 3 the third item passes and the
            // fourth is refused.
            if (top.counted && ++levels_.back().items > top.counted->most) fail(start, top.counted->refusal);
            if (top.fragments) {
                if (len == kUndefinedLength) fail(start, "is damaged: a pixel data fragment has no length");
                skip(len, start, tag);
                return;
            }
            levels_.push_back(Level{false, false, endOf(len), top.syntax});
            return;
        }
        if (kind == kItemEnd && !top.sequence && levels_.size() > 1) {
            levels_.pop_back();
            return;
        }
        if (kind == kSequenceEnd && top.sequence) {
            levels_.pop_back();
            return;
        }
        if (kind != kItemEnd && kind != kSequenceEnd) fail(start, "is damaged: " + tagText(tag) + " is no delimiter");
        // A stray delimiter; DCMTK passes over it.
    }

    void element(uint32_t tag, uint64_t start) {
        Level& item = levels_.back();
        if (item.sequence) fail(start, "is damaged: element " + tagText(tag) + " stands in a sequence, outside an item");
        // Equal tags are refused along with descending ones, which rules out duplicates within an
        // item. Each item has its own lastTag, so the order starts afresh in every item of a
        // sequence.
        if (item.anyTag && tag <= item.lastTag)
            fail(start, "is damaged: element " + tagText(tag) + " follows " + tagText(item.lastTag) +
                            "; a data set holds each element once, in ascending order");
        item.lastTag = tag;
        item.anyTag = true;
        const Syntax syntax = item.syntax;

        bool sequence = false;
        uint32_t len = 0;
        if (syntax.implicit) {
            // Implicit syntax writes no value representation, so DCMTK's data dictionary tells
            // whether the element is a sequence.
            len = length(syntax);
            sequence = DcmTag(DcmTagKey(static_cast<Uint16>(tag >> 16), static_cast<Uint16>(tag & 0xffff))).getEVR() ==
                       EVR_SQ;
        } else {
            std::array<uint8_t, 4> head{};
            if (!feed_.read(head.data(), head.size())) return;
            const char vr[2] = {static_cast<char>(head[0]), static_cast<char>(head[1])};
            if (!knownVr(vr))
                fail(start, "is damaged: element " + tagText(tag) + " has no valid value representation");
            sequence = vr[0] == 'S' && vr[1] == 'Q';
            // A 16-bit length tops out at 65535, so only the long representations can carry the
            // undefined length tested below.
            len = longLengthVr(vr) ? length(syntax) : u16(&head[2], syntax);
        }
        if (tag == kPixelDataTag && len == kUndefinedLength) {
            levels_.push_back(Level{true, true, kOpenEnded, syntax});
            return;
        }
        // DCMTK reads any other element of undefined length as a sequence,
        // one of unknown type in implicit little endian.
        const bool topLevel = levels_.size() == 1;
        if (len == kUndefinedLength && !sequence) {
            sequence = true;
            levels_.push_back(Level{true, false, kOpenEnded, Syntax{true, false}});
        } else if (sequence) {
            levels_.push_back(Level{true, false, endOf(len), syntax});
        } else {
            skip(len, start, tag);
            return;
        }
        // The level was pushed just above, so back() is the new sequence. A nested sequence with
        // the same tag is not counted.
        for (const CountedSequence& c : counted_)
            if (topLevel && c.tag == tag) levels_.back().counted = &c;
        // Checked with the new sequence already on the stack: under a limit of 3, the fourth
        // sequence inside one another is refused. Items between them do not add to the depth.
        if (sequenceDepth() > inputLimits().maxDicomDepth)
            fail(start, "nests sequences more than " + std::to_string(inputLimits().maxDicomDepth) +
                            " deep (raise the limit with --max-dicom-depth)");
    }

    // DCMTK sets aside a value's declared length before reading it (all of
    // it, in a deflated file): a length past the end of the data is refused here.
    void skip(uint64_t n, uint64_t start, uint32_t tag) {
        if (!feed_.skip(n))
            fail(start, "is cut short or damaged: " + tagText(tag) + " declares " + std::to_string(n) +
                            " bytes, more than the file holds");
    }

    std::string file_;
    Feed& feed_;
    const std::vector<CountedSequence>& counted_;
    std::vector<Level> levels_;
    uint64_t elements_ = 0;
};

// The transfer syntax the meta header names (group 0002, explicit VR little
// endian); the feed is left at the data set's first byte.
std::string metaTransferSyntax(FileFeed& feed, std::istream& in) {
    std::string syntax;
    for (;;) {
        // The stream and the count are both saved, as telling that the meta header has ended takes
        // reading eight bytes of what follows. clear() comes before seekg, since a short read
        // leaves the stream failed.
        const std::streampos before = in.tellg();
        const uint64_t at = feed.at;
        std::array<uint8_t, 8> head{};
        if (!feed.read(head.data(), head.size()) || (head[1] << 8 | head[0]) != kMetaGroup) {
            in.clear();
            in.seekg(before);
            feed.at = at;
            return syntax;
        }
        const uint32_t tag = static_cast<uint32_t>(head[1] << 8 | head[0]) << 16 | (head[3] << 8 | head[2]);
        const char vr[2] = {static_cast<char>(head[4]), static_cast<char>(head[5])};
        uint32_t len = static_cast<uint32_t>(head[7] << 8 | head[6]);
        // For the long representations the two bytes just taken as a length are reserved, and the
        // real length is the next four.
        if (longLengthVr(vr)) {
            std::array<uint8_t, 4> l{};
            if (!feed.read(l.data(), l.size())) return syntax;
            len = static_cast<uint32_t>(l[3]) << 24 | l[2] << 16 | l[1] << 8 | l[0];
        }
        if (tag == kTransferSyntaxTag && len <= kMaxUidLength) {
            std::string uid(len, '\0');
            if (!feed.read(reinterpret_cast<uint8_t*>(uid.data()), len)) return syntax;
            while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
            syntax = uid;
        } else if (len == kUndefinedLength || !feed.skip(len)) {
            return syntax;
        }
    }
}

// Without a transfer syntax in the meta header, the first element shows
// whether value representations are written, as DCMTK guesses it too.
bool explicitAhead(std::istream& in) {
    const std::streampos before = in.tellg();
    std::array<char, 6> head{};
    // Four bytes of tag, then two that are letters such as CS or UI if representations are
    // written. The stream is put back afterwards, so the walk starts at the same element.
    in.read(head.data(), head.size());
    const bool full = in.gcount() == static_cast<std::streamsize>(head.size());
    in.clear();
    in.seekg(before);
    return full && knownVr(&head[4]);
}

void scanStream(std::istream& in, const std::string& path, const std::vector<CountedSequence>& counted) {
    FileFeed file(in);
    // A file shorter than the preamble and magic is passed over without complaint; the magic
    // itself is not compared here.
    if (!file.skip(kPreambleAndMagic)) return;
    const std::string uid = metaTransferSyntax(file, in);
    Syntax syntax;
    syntax.implicit = uid == kImplicitLittle || (uid.empty() && !explicitAhead(in));
    syntax.bigEndian = uid == kExplicitBig;
    if (uid == kDeflated) {
        InflateFeed inflated(file, path);
        Walk(path, inflated, syntax, counted).run();
        return;
    }
    // Positions restart at the data set's first byte, as the messages promise. The inflating feed
    // has its own count, which starts at 0.
    file.at = 0;
    Walk(path, file, syntax, counted).run();
}

}  // namespace

void scanDicomStructure(const std::string& path, const std::vector<CountedSequence>& counted) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("cannot read '" + path + "': " + std::strerror(errno));
    scanStream(in, path, counted);
}

void scanDicomStructure(const std::string& name, const std::string& bytes, const std::vector<CountedSequence>& counted) {
    MemoryStream in(bytes);
    scanStream(in, name, counted);
}

}  // namespace orbelin_gate
