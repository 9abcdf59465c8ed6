/*
 * Turns a string of fuzzer bytes into one complete OrbelinPostProcess call, makes that call twice
 * and aborts with a report when a promise is broken. decodeCall hands the bytes to a mostly valid
 * or a hostile decoder, both drawing from one ByteSource, so the order of the draws is part of the
 * input format: moving or adding one changes what a saved input means. The decoders size each
 * block before filling it, and mark blocks kept short because the call must refuse before reading
 * them. mustRefuse restates the refusal rules independently, and brokenPromise measures the
 * outcome against them.
 */
#include "fuzz_input.h"

#include "support/call_generator.h"
#include "support/labels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace orbelin_robustness {

namespace {

using namespace orbelin_test::labels;

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr uint32_t kMostChannels = 512;  // the most a frame can have
// 0.7 × 1.2 + 0.3 × 0.95: three structures weighted 0.4 each, uncapped, with
// the highest structure-set confidence. No weighting reaches further.
constexpr float kHighestScore = 1.125f;

// The fuzzer's bytes, then a generator seeded by all of them once they run
// out, so a short input still decodes to a full call and every input decodes
// to exactly one call.
class ByteSource final : public orbelin_test::Draws {
public:
    ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {
        // The size and each byte are mixed in, so inputs that differ only near their end still
        // continue differently. A state of 0 would stay 0 through the shifts in generated(), hence
        // the replacement by 1.
        state_ = 0x9E3779B97F4A7C15ull ^ size;
        for (size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001B3ull;
        if (state_ == 0) state_ = 1;
    }
    // Once the input is used up, bytes are the low eight bits of the generator. From then on a
    // call to generated() also changes the bytes that follow.
    uint8_t byte() override { return next_ < size_ ? data_[next_++] : static_cast<uint8_t>(generated()); }
    uint64_t u64() {
        // The high half is drawn in a statement of its own because the operands of | have no fixed
        // order of evaluation, and the same input must decode alike everywhere.
        const uint64_t high = u32();
        return high << 32 | u32();
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // Bulk bytes (pixels) come from the generator alone: the fuzzer's bytes
    // steer the shape of the call, not the noise.
    uint64_t generated() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    // Borrowed, not copied: the fuzzer's buffer must outlive this object.
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    uint64_t state_;
};

using Outline = std::vector<cv::Point>;

struct Structure {
    int32_t label;
    Outline outline;
};

// Label lists that reach every way the library can take: method A by the
// outflow tract and by the wall line, method B by the outflow tract and by the
// septum, no method, and the refused sets.
const std::vector<int32_t> kLabelSets[] = {
    {kIvs, kLvot, kAorticWall}, {kIvs, kAml, kLvot, kAorticWall},
    {kIvs, kAml, kLvot, kAorticWall, kLvAntWall}, {kIvs, kLvot, kAorticWall, kMv}, {kIvs, kAml, kLvot},
    {kIvs, kAml, kAorticWall, kLvAntWall}, {kIvs, kAml, kAorticWall, kMv},
    {kIvs, kAml, kAorticWall, kLaAntWall}, {kIvs, kAml, kAorticWall}, {kIvs, kAml, kAorticWall, kIas},
    {kLvot, kAorticWall, kAntSeptum}, {kAml, kLvot, kAorticWall, kAntSeptum}, {kAml, kLvot, kAorticWall},
    {kLvot, kAorticWall, kAntSeptum, kLvAntWall}, {kAml, kAorticWall, kAntSeptum},
    {kAml, kAorticWall, kAntSeptum, kLvAntWall}, {kAml, kAorticWall, kAntSeptum, kLaAntWall},
    {kAml, kAorticWall, kAntSeptum, kMv}, {kAorticWall, kAml, kAntSeptum},
    {kAntSeptum, kAorticWall, kAml, kMv}, {kIvs, kAml, kAorticWall, kAntSeptum},
    {kAorticWall, kIas, kLvAntWall}, {kLvAntWall, kLaAntWall, kMv}, {kIvs, kAml, kIas}, {kIvs, kAml},
    {kIvs, kIas}, {kLvot, kAorticWall}, {kLvot, kAorticWall, kAntSeptum, kIvs},
    {kIvs, kAml, kLvot, kAorticWall, kAntSeptum}, {kAml, kAorticWall, kAntSeptum, kLvot, kIvs},
};

// Ten pixels past a side of the frame, as far as int32 reaches.
int32_t nearBeyond(int32_t side) {
    // The sum is formed in 64 bits because a side may already be the largest int32. A side of 400
    // gives 410.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{side} + 10, kInt32Max));
}

cv::Point hostilePoint(ByteSource& in, int32_t width, int32_t height) {
    // Sides may be zero or negative here, and raising them to 1 keeps the ranges below from being
    // empty.
    const int32_t w = std::max(width, 1), h = std::max(height, 1);
    switch (in.byte() % 8) {
        case 0: case 1: case 2: case 3: return {in.range(0, w - 1), in.range(0, h - 1)};
        // Aims at the borders: column 0, the last column w - 1, or w, the first one outside, and
        // the same for rows.
        case 4: return {in.oneIn(2) ? 0 : w - in.range(0, 1), in.oneIn(2) ? 0 : h - in.range(0, 1)};
        case 5: return {in.range(-10, nearBeyond(w)), in.range(-10, nearBeyond(h))};
        case 6: return {in.i32(), in.i32()};
        default: return {orbelin_test::extremeCoordinate(in), orbelin_test::extremeCoordinate(in)};
    }
}

int32_t hostileLabel(ByteSource& in) {
    // 0 and 10 lie just outside the range 1 to 9 that the other draws use.
    static const int32_t kOddLabels[] = {0, 10, -1, kInt32Min, kInt32Max, 100};
    return in.oneIn(4) ? in.pick(kOddLabels) : in.range(1, 9);
}

int32_t hostilePointCount(ByteSource& in) {
    // Half of the cases stay at 16 points or fewer without being negative by design, so many calls
    // get far enough to be processed. The huge ones test the total: a single 1 << 30 fits in
    // int32, but two of them add up to one more than its maximum.
    switch (in.byte() % 16) {
        case 0: return 0;
        case 1: case 2: return in.range(1, 5);
        case 3: case 4: return in.range(0, 16);
        case 5: case 6: return in.range(0, 64);
        case 7: return in.range(0, 400);
        case 8: return in.range(0, 3000);
        case 9: return -1;
        case 10: return kInt32Min;
        case 11: return kInt32Max;
        case 12: return 1 << 30;
        case 13: return in.range(-5, 5);
        default: return in.range(3, 12);
    }
}

int32_t hostileRecordCount(ByteSource& in) {
    // Positive counts stop at 40, because decodeHostile allocates and fills a record for each.
    // Negative counts may be any size, as they get no records.
    switch (in.byte() % 12) {
        case 0: return kInt32Min;
        case 1: return -1;
        case 2: return 0;
        case 3: return 1;
        case 4: return 2;
        case 5: case 6: return in.range(3, 6);
        case 7: return in.range(0, 12);
        case 8: return in.range(0, 40);
        case 9: return -in.range(1, 1000);
        default: return in.range(3, 5);
    }
}

int32_t hostileSide(ByteSource& in) {
    // The extreme values go on to sizePixels, which shrinks an oversized frame when the channel
    // count is acceptable and otherwise leaves the sides alone.
    static const int32_t kOddSides[] = {0, -1, kInt32Min, kInt32Max, 1, 2, 3};
    switch (in.byte() % 8) {
        case 0: return in.pick(kOddSides);
        case 1: case 2: return in.range(1, 16);
        case 3: case 4: return in.range(1, 2000);
        default: return in.range(16, 400);
    }
}

uint32_t hostileChannels(ByteSource& in) {
    // Covers both edges of the accepted range of 2 to 512 with 1, 2, 512 and 513. 3 and 4 are
    // listed twice because only those get past scoring in the usual case.
    static const uint32_t kChannels[] = {0, 1, 2, 3, 4, 3, 4, 5, 255, 512, 513, 1000,
                                         1u << 31, std::numeric_limits<uint32_t>::max()};
    return in.oneIn(16) ? in.u32() : in.pick(kChannels);
}

double hostileSpacing(ByteSource& in) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Several values are positive doubles that change character as floats: 1e-300 becomes 0 and
    // 4e38 exceeds the float range. 3.7e-10 makes 0.8 / spacing about 2.16e9, just above the int32
    // maximum of about 2.147e9.
    static const double kSpacings[] = {0.0, -0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                       kInf, -kInf, 1e-300, 1e300, std::numeric_limits<double>::min(),
                                       std::numeric_limits<double>::denorm_min(), 1e-45, 1e-38,
                                       3.7e-10, 4e38, 0.05, 0.3, 0.8, 1.0};
    if (in.oneIn(8)) {
        const uint64_t bits = in.u64();
        double d;
        // Copies a raw bit pattern, so NaNs with odd payloads and denormals turn up as well.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    return in.pick(kSpacings);
}

GatePlacement initialPlacement(ByteSource& in, int32_t width, int32_t height) {
    static const uint32_t kScoreBits[] = {0u, 0xC1180000u /* -9.5 */, 0x7FC00000u /* NaN */,
                                          0x3F800000u /* 1 */};
    GatePlacement p{};
    p.x = in.oneIn(2) ? in.i32() : in.range(0, std::max(width, 1));
    p.y = in.oneIn(2) ? in.i32() : in.range(0, std::max(height, 1));
    // The score is set through its bits so that a NaN or an arbitrary pattern arrives unchanged.
    // brokenPromise later compares the bits to tell whether the call wrote it.
    const uint32_t bits = in.oneIn(2) ? in.u32() : in.pick(kScoreBits);
    std::memcpy(&p.score, &bits, sizeof p.score);
    return p;
}

bool drawable(const Outline& outline, int32_t width, int32_t height) {
    // Allows points up to one frame size beyond each side: a width of 400 accepts columns -400 to
    // 800. The bounds are 64-bit because twice the width may not fit in int32.
    return outline.size() >= 2 && std::all_of(outline.begin(), outline.end(), [&](const cv::Point& p) {
               const int64_t w = width, h = height;
               return p.x >= -w && p.y >= -h && p.x <= 2 * w && p.y <= 2 * h;
           });
}

// Speckle: one random strip, laid row after row from a random start, so a
// frame costs a copy rather than a random draw per sample.
void fillNoise(ByteSource& in, uint8_t* pixels, size_t bytes, int low, int spread) {
    constexpr size_t kStrip = 4096;
    // Twice the copy length, so a copy of 4096 bytes may start at offsets up to 4095 and still end
    // inside the strip. The spread must be above 0, and low + spread at most 256, or values wrap
    // around.
    std::vector<uint8_t> strip(2 * kStrip);
    for (uint8_t& b : strip)
        b = static_cast<uint8_t>(low + static_cast<int>(in.generated() % static_cast<uint64_t>(spread)));
    for (size_t done = 0; done < bytes;) {
        const size_t n = std::min(kStrip, bytes - done);
        std::memcpy(pixels + done, strip.data() + in.generated() % kStrip, n);
        done += n;
    }
}

// Dark noise with the structures drawn in: a filled body and a bright rim, so
// the image scores see interiors, bands and surroundings that differ.
void paintFrame(ByteSource& in, DecodedCall& call, const std::vector<Structure>& structures) {
    const int low = in.range(0, 60);
    const int spread = in.range(1, 40);
    fillNoise(in, call.pixels.get(), call.pixelBytes, low, spread);
    // With other channel counts the frame remains plain noise.
    if (call.channels != 3 && call.channels != 4) return;
    // The matrix wraps the call's own block without copying, so the drawing lands directly in the
    // pixels the library will read. Width, height and channels must therefore match the size of
    // the block.
    cv::Mat frame(call.height, call.width, CV_8UC(static_cast<int>(call.channels)), call.pixels.get());
    for (const Structure& s : structures) {
        if (!drawable(s.outline, call.width, call.height)) continue;
        const std::vector<Outline> polygon{s.outline};
        // Both values are drawn even when the body is not filled, so that choice does not shift
        // the draws that follow it.
        const int body = in.byte(), rim = in.range(120, 255);
        if (in.oneIn(2)) cv::fillPoly(frame, polygon, cv::Scalar::all(body));
        cv::polylines(frame, polygon, true, cv::Scalar::all(rim), in.range(1, 6));
    }
}

// Settles the pixel block's size and may reduce the frame's sides to do so. It has to run before
// outlines or points are generated, since those are placed relative to the final sides.
void sizePixels(DecodedCall& call) {
    if (call.width <= 0 || call.height <= 0 || call.channels == 0) {
        call.pixelBytes = 0;
        return;
    }
    if (call.channels >= 2 && call.channels <= kMostChannels) {
        // Shrink the frame, not the block: the call reads all of it.
        const size_t most = std::min(kMaxPixels, kMaxPixelBytes / call.channels);
        if (static_cast<size_t>(call.width) > most) call.width = static_cast<int32_t>(most);
        const size_t rows = most / static_cast<size_t>(call.width);
        if (static_cast<size_t>(call.height) > rows) call.height = static_cast<int32_t>(rows);
    }
    const uint64_t needed = static_cast<uint64_t>(call.width) * static_cast<uint64_t>(call.height) *
                            call.channels;
    // Only frames with a channel count that must be refused can still be too large here, because
    // the others were shrunk above. They get a small block in place of the full one.
    call.pixelsShort = needed > kMaxPixelBytes;
    call.pixelBytes = call.pixelsShort ? kUnreadBlock : static_cast<size_t>(needed);
}

// Sizes the points block by the sum of the counts the call may read. A total
// past the 32-bit index or a negative count must be refused before any point
// is read, so those calls get a short block; other large totals are cut down.
void sizePoints(DecodedCall& call) {
    if (call.recordCount <= 0) return;
    int64_t total = 0;
    bool negative = false;
    for (size_t i = 0; i < call.recordSlots; ++i) {
        // Negative counts are only noted, not added, so they cannot hide an excessive total. The
        // sum is 64-bit, since two counts can already pass the int32 maximum.
        const int32_t n = call.records[i].pointCount;
        if (n < 0)
            negative = true;
        else
            total += n;
    }
    if (static_cast<uint64_t>(total) <= kMaxPoints) {
        call.pointSlots = static_cast<size_t>(total);
        return;
    }
    if (negative || total > kInt32Max) {
        call.pointsShort = true;
        call.pointSlots = kUnreadBlock / sizeof(OutlinePoint);
        return;
    }
    // Hands out the budget in record order: early records keep their counts and later ones are
    // cut, possibly to 0. The counts are changed in the records themselves, so what the call is
    // told agrees with the block it gets.
    size_t budget = kMaxPoints;
    for (size_t i = 0; i < call.recordSlots; ++i) {
        int32_t& n = call.records[i].pointCount;
        n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), budget));
        budget -= static_cast<size_t>(n);
    }
    call.pointSlots = kMaxPoints - budget;
}

void fillRecords(ByteSource& in, DecodedCall& call, const std::vector<Structure>& structures) {
    call.recordSlots = structures.size();
    call.records.reset(new SegmentRecord[call.recordSlots]);
    for (size_t i = 0; i < structures.size(); ++i) {
        SegmentRecord& r = call.records[i];
        r.label = structures[i].label;
        for (uint8_t& b : r.aux) b = in.byte();
        // The larger block is filled from the generator, which saves the fuzzer's own bytes for
        // choices that shape the call.
        for (uint8_t& b : r.auxBlock) b = static_cast<uint8_t>(in.generated());
        r.pointCount = static_cast<int32_t>(structures[i].outline.size());
    }
}

void decodePlausible(ByteSource& in, DecodedCall& call) {
    std::vector<int32_t> labels = in.pick(kLabelSets);
    // Adds a duplicate label now and then, so two records with their own outlines share one label.
    if (in.oneIn(6)) labels.push_back(labels[in.byte() % labels.size()]);
    if (in.oneIn(8)) {
        const size_t k = in.byte() % labels.size();
        labels[k] = hostileLabel(in);
    }
    // Changes which record comes first. That matters to the checks, as brokenPromise makes an
    // exception for a call that opens with kIas.
    if (in.oneIn(8)) std::swap(labels[0], labels[in.byte() % labels.size()]);

    if (in.oneIn(10)) {
        call.width = in.oneIn(2) ? 1920 : in.range(800, 2000);
        call.height = in.oneIn(2) ? 1080 : in.range(600, 2000);
    } else {
        call.width = in.range(24, 800);
        call.height = in.range(24, 800);
    }
    // Nine of the twelve entries are 3 or 4, the counts that paintFrame can draw on. 1 must be
    // refused, while 2 and 5 pass the entry checks.
    static const uint32_t kChannels[] = {3, 4, 3, 4, 3, 4, 3, 4, 2, 1, 5, 3};
    call.channels = in.pick(kChannels);
    call.pixelSpacing = in.oneIn(12) ? hostileSpacing(in) : in.between(0.01, 0.6);
    call.initial = initialPlacement(in, call.width, call.height);
    // Fixes the final sides before the outlines below are built to fit them.
    sizePixels(call);

    std::vector<Structure> structures;
    for (int32_t label : labels)
        structures.push_back({label, orbelin_test::plausibleOutline(in, label, call.width, call.height)});
    call.recordCount = static_cast<int32_t>(structures.size());
    fillRecords(in, call, structures);
    // The points of all structures lie end to end in record order. A record holds only its count,
    // so its points start where those of the records before it end.
    call.pointSlots = 0;
    for (const Structure& s : structures) call.pointSlots += s.outline.size();
    call.points.reset(new OutlinePoint[call.pointSlots]);
    size_t k = 0;
    for (const Structure& s : structures)
        for (const cv::Point& p : s.outline) call.points[k++] = OutlinePoint{p.x, p.y};

    call.pixels.reset(new uint8_t[call.pixelBytes]);
    paintFrame(in, call, structures);
}

void decodeHostile(ByteSource& in, DecodedCall& call) {
    call.width = hostileSide(in);
    call.height = hostileSide(in);
    call.channels = hostileChannels(in);
    call.pixelSpacing = hostileSpacing(in);
    call.initial = initialPlacement(in, call.width, call.height);
    call.recordCount = hostileRecordCount(in);
    sizePixels(call);

    // A count of zero or less gets no records, yet the call still receives the original number.
    call.recordSlots = call.recordCount > 0 ? static_cast<size_t>(call.recordCount) : 0;
    call.records.reset(new SegmentRecord[call.recordSlots]);
    for (size_t i = 0; i < call.recordSlots; ++i) {
        SegmentRecord& r = call.records[i];
        r.label = hostileLabel(in);
        for (uint8_t& b : r.aux) b = in.byte();
        for (uint8_t& b : r.auxBlock) b = in.byte();
        r.pointCount = hostilePointCount(in);
    }
    // Needs the counts of all records and may lower them, so it runs after the loop above and
    // before the points are allocated.
    sizePoints(call);
    call.points.reset(new OutlinePoint[call.pointSlots]);
    for (size_t i = 0; i < call.pointSlots; ++i) {
        const cv::Point p = hostilePoint(in, call.width, call.height);
        call.points[i] = OutlinePoint{p.x, p.y};
    }

    call.pixels.reset(new uint8_t[call.pixelBytes]);
    // The new block is uninitialised. Either branch writes all of it, so that an input always
    // yields the same pixels.
    if (in.oneIn(2))
        std::memset(call.pixels.get(), in.byte(), call.pixelBytes);
    else
        fillNoise(in, call.pixels.get(), call.pixelBytes, 0, 256);

    // A cleared flag makes invoke pass null; the block itself still exists. Each pointer is
    // withheld independently, in about one call in 32.
    call.passPixels = !in.oneIn(32);
    call.passRecords = !in.oneIn(32);
    call.passPoints = !in.oneIn(32);
    call.passPlacement = !in.oneIn(32);
}

// Compares bytes, not values: a NaN score must equal itself, and a change from 0 to -0 must count
// as a write.
bool sameBits(const GatePlacement& a, const GatePlacement& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameScoreBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int64_t totalPoints(const DecodedCall& call) {
    int64_t total = 0;
    // Negative counts lower this sum, so mustRefuse rules them out before it relies on the total.
    for (size_t i = 0; i < call.recordSlots; ++i) total += call.records[i].pointCount;
    return total;
}

bool anyNegativeCount(const DecodedCall& call) {
    for (size_t i = 0; i < call.recordSlots; ++i)
        if (call.records[i].pointCount < 0) return true;
    return false;
}

uint64_t fingerprint(const void* data, size_t bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t i = 0;
    // Takes eight bytes at a time and then the rest singly: 20 bytes are two words and four bytes.
    // The word is copied out because the data need not be aligned for it. The result is only
    // compared within one run, so byte order does not matter.
    for (; i + sizeof(uint64_t) <= bytes; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        h = (h ^ word) * 0x100000001B3ull;
    }
    for (; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

uint64_t inputFingerprint(const DecodedCall& call) {
    // The factors 3 and 5 keep the parts apart. Without them two empty blocks would have the same
    // fingerprint and cancel each other in the exclusive or.
    return fingerprint(call.pixels.get(), call.pixelBytes) ^
           fingerprint(call.records.get(), call.recordSlots * sizeof(SegmentRecord)) * 3 ^
           fingerprint(call.points.get(), call.pointSlots * sizeof(OutlinePoint)) * 5;
}

}  // namespace

DecodedCall decodeCall(const uint8_t* data, size_t size) {
    ByteSource in(data, size);
    DecodedCall call;
    // 176 of the 256 values of the first byte choose the plausible decoder, about 69 percent.
    constexpr uint8_t kPlausibleBelow = 176;  // about two calls in three
    if (in.byte() < kPlausibleBelow)
        decodePlausible(in, call);
    else
        decodeHostile(in, call);
    return call;
}

Outcome invoke(const DecodedCall& call) {
    Outcome o;
    // Each invocation works on its own copy of the starting placement, so repeated calls begin
    // alike and the decoded call stays unchanged. When null is passed instead, this copy remains
    // equal to the initial one.
    o.placement = call.initial;
    o.served = OrbelinPostProcess(call.passPixels ? call.pixels.get() : nullptr, call.channels,
                                  call.width, call.height, call.pixelSpacing, call.recordCount,
                                  call.passRecords ? call.records.get() : nullptr,
                                  call.passPoints ? call.points.get() : nullptr,
                                  call.passPlacement ? &o.placement : nullptr);
    return o;
}

bool mustRefuse(const DecodedCall& call) {
    if (!call.passPixels || !call.passPlacement) return true;
    if (call.width <= 0 || call.height <= 0) return true;
    if (call.channels < 2 || call.channels > kMostChannels) return true;
    // Both tests are needed: a NaN or infinity fails the first, zero and negative values the
    // second.
    if (!std::isfinite(call.pixelSpacing) || call.pixelSpacing <= 0.0) return true;
    // Having no records is not a ground for refusal, so from here on missing records or points
    // matter only when there is something to read from them.
    if (call.recordCount <= 0) return false;
    if (!call.passRecords) return true;
    if (anyNegativeCount(call) || totalPoints(call) > kInt32Max) return true;
    // Null points are acceptable as long as the records together announce none.
    return totalPoints(call) > 0 && !call.passPoints;
}

// Returns the first broken promise as text, or an empty string when all hold. The decoder's own
// consistency comes first, so that its mistakes are not reported as the library's.
std::string brokenPromise(const DecodedCall& call, const Outcome& o) {
    if ((call.pixelsShort || call.pointsShort) && !mustRefuse(call))
        return "decoder: a short block for a call that may read it";
    if (mustRefuse(call)) {
        if (o.served) return "served a call that must be refused";
        if (!sameBits(o.placement, call.initial)) return "a refused call wrote the placement";
        return {};
    }
    const bool moved = o.placement.x != call.initial.x || o.placement.y != call.initial.y;
    const bool scored = !sameScoreBits(o.placement.score, call.initial.score);
    // A call that fails after passing the entry checks may have changed x and y, but the score
    // must still have its initial bits.
    if (!o.served && scored) return "a failed call wrote a score";
    // A call can be served and leave the placement alone. The score is then the caller's initial
    // one, possibly NaN, so it is judged only if something changed.
    if (o.served && (moved || scored)) {
        if (!std::isfinite(o.placement.score)) return "the score is not finite";
        if (o.placement.score < 0.0f || o.placement.score > kHighestScore) return "the score is out of range";
    }
    // Scoring reads the frame from the first record on, unless that record is
    // the interatrial septum, which ends the image scores before they start.
    const bool scoringReadsFrame = call.recordCount <= 0 || call.recordSlots == 0 ||
                                   call.records[0].label != kIas;
    // A changed position is taken as the sign that a gate was placed and scoring followed, which
    // needs three or four channels.
    if (o.served && moved && scoringReadsFrame && call.channels != 3 && call.channels != 4)
        return "served a placed call on a frame that is neither BGR nor BGRA";
    return {};
}

void runInput(const uint8_t* data, size_t size) {
    const DecodedCall call = decodeCall(data, size);
    // Taken before the first call and compared after the second, so a write to the input by either
    // one is noticed.
    const uint64_t before = inputFingerprint(call);
    const Outcome first = invoke(call);
    const Outcome second = invoke(call);
    std::string broken = brokenPromise(call, first);
    // Only the first outcome is measured against the promises; the second has to match it bit for
    // bit, which shows up any state carried over between calls.
    if (broken.empty() && (first.served != second.served || !sameBits(first.placement, second.placement)))
        broken = "two identical calls disagree";
    if (broken.empty() && inputFingerprint(call) != before) broken = "the call changed its read-only input";
    if (broken.empty()) return;
    std::fprintf(stderr,
                 "orbelin robustness: %s\n  frame %dx%d, %u channels, spacing %.17g, %d records, "
                 "%zu points, served %d, placement (%d, %d, %.9g) from (%d, %d, %.9g)\n",
                 broken.c_str(), call.width, call.height, call.channels, call.pixelSpacing,
                 call.recordCount, call.pointSlots, first.served ? 1 : 0, first.placement.x,
                 first.placement.y, static_cast<double>(first.placement.score), call.initial.x,
                 call.initial.y, static_cast<double>(call.initial.score));
    // Aborting makes the fuzzer treat the input as a crash and keep it for replay.
    std::abort();
}

}  // namespace orbelin_robustness
