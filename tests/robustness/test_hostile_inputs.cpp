// One call spoiled in every way a host could get it wrong, and every edge
// choice the library makes on odd but readable input: the result, and what the
// call wrote into GatePlacement.
#include "orbelin.h"
#include "support/labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orbelin_test;

namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Values a real outcome is not expected to produce: both coordinates lie outside the frames used
// here and the score lies below the accepted range of 0 to 1.125. A write is noticed only because
// it changes them.
const GatePlacement kUntouched{-7777, -8888, -9.5f};

// The call every case starts from, with each buffer its own exact-sized heap
// block (an over-read is a sanitizer report in the sanitized build). By
// default method A's outflow-tract way on a 64 × 64 grey frame.
struct RawCall {
    int32_t width = 64, height = 64;
    uint32_t channels = 3;
    double pixelSpacing = 0.05;
    // Outlines lie end to end in points, in record order, and a record holds only its length.
    // add() and reshape() keep the sum of the lengths equal to points.size(); a case that sets
    // pointCount directly breaks that on purpose.
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
    // Lets a case claim a count such as 0 or -1 while the records themselves stay in place.
    std::optional<int32_t> recordCount;  // the number of records unless a case sets it
    bool nullPixels = false, nullRecords = false, nullPoints = false, nullPlacement = false;

    // Four points each, twelve in all. Cases address the records by index, so the order matters: 0
    // is the septum, 1 the outflow tract, 2 the aortic wall. From top to bottom they cover y = 5
    // to 15, 30 to 44 and 50 to 58.
    RawCall() {
        add(kIvs, {{5, 5}, {20, 5}, {20, 15}, {5, 15}});
        add(kLvot, {{20, 30}, {40, 30}, {40, 44}, {20, 44}});
        add(kAorticWall, {{10, 50}, {50, 50}, {50, 58}, {10, 58}});
    }
    void add(int32_t label, std::vector<OutlinePoint> outline) {
        // Zeroes whatever other fields the record has, so no case hands over uninitialised memory.
        SegmentRecord r{};
        r.label = label;
        r.pointCount = static_cast<int32_t>(outline.size());
        records.push_back(r);
        points.insert(points.end(), outline.begin(), outline.end());
    }
    // Replaces the outline of record k, keeping the others.
    void reshape(size_t k, std::vector<OutlinePoint> outline) {
        // The outline starts after the points of all earlier records: for k = 1 in the default
        // call, start = 4 and points 4 to 7 are replaced. This relies on true counts, so reshape
        // before spoiling any pointCount.
        size_t start = 0;
        for (size_t i = 0; i < k; ++i) start += static_cast<size_t>(records[i].pointCount);
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(start),
                     points.begin() + static_cast<std::ptrdiff_t>(start + static_cast<size_t>(records[k].pointCount)));
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(start), outline.begin(), outline.end());
        // Comes last because the erase above needs the old length. An empty outline leaves a count
        // of 0 and the default call with eight points.
        records[k].pointCount = static_cast<int32_t>(outline.size());
    }

    bool run(GatePlacement& placement) const {
        // The cast comes first so the product is formed in size_t, not int32. The default call
        // gives 64 × 64 × 3 = 12288 bytes. Sizes of zero or less give 0 instead of a huge unsigned
        // number, and the case with 2^31 channels uses a 1 × 1 frame to keep its block at 2^31
        // bytes.
        const size_t pixelBytes = width > 0 && height > 0 ? static_cast<size_t>(width) * height * channels : 0;
        std::vector<uint8_t> pixels(pixelBytes, 90);
        // Copied out of the vector because a vector may own spare capacity, where an over-read
        // would go unnoticed. A new[] of length 0 still returns a non-null pointer, so an empty
        // list differs from the null flags.
        std::unique_ptr<SegmentRecord[]> recordBlock(new SegmentRecord[records.size()]);
        std::copy(records.begin(), records.end(), recordBlock.get());
        std::unique_ptr<OutlinePoint[]> pointBlock(new OutlinePoint[points.size()]);
        std::copy(points.begin(), points.end(), pointBlock.get());
        // An empty vector's data() may be null. Without this byte a case like "width 0" could be
        // refused for its null pixels and would no longer test the size.
        uint8_t noPixels = 0;  // a readable byte when the frame has none
        // Null flags replace only the pointer, while the counts and sizes passed beside it stay as
        // they were, so each one tests a single missing buffer.
        return OrbelinPostProcess(nullPixels ? nullptr : pixelBytes ? pixels.data() : &noPixels, channels, width,
                                  height, pixelSpacing,
                                  recordCount.value_or(static_cast<int32_t>(records.size())),
                                  nullRecords ? nullptr : recordBlock.get(), nullPoints ? nullptr : pointBlock.get(),
                                  nullPlacement ? nullptr : &placement);
    }
};

// Method A's wall-line way, the one that turns the pixel spacing into the
// gate distance.
RawCall wallLineCall() {
    // Starts as the default call and drops its outlines, so three channels and a spacing of 0.05
    // remain. The frame grows to 320 because the wall reaches y = 310. There is no kLvot here, and
    // record 2 is still the wall.
    RawCall c;
    c.width = c.height = 320;
    c.records.clear();
    c.points.clear();
    c.add(kIvs, {{60, 40}, {100, 60}, {95, 70}, {55, 50}});
    c.add(kAml, {{200, 20}, {240, 20}, {240, 60}, {200, 60}});
    c.add(kAorticWall, {{150, 240}, {250, 290}, {240, 310}, {140, 260}});
    c.add(kMv, {{250, 100}, {290, 100}, {290, 140}, {250, 140}});
    return c;
}

// A false result does not mean that nothing was written: Refused and PlacedUnscored differ only in
// what happened to x and y. Likewise true covers both a full answer and none.
enum class Expect {
    Refused,          // false, nothing written
    PlacedUnscored,   // false, x and y written, no score
    ServedUntouched,  // true, no gate position found
    PlacedScored,     // true, x, y and a score in range written
    // No score can be formed; whether that is a failure (false) or no gate
    // position (true, nothing written) turns on float rounding inside OpenCV.
    Unscored,
};

struct Case {
    std::string name;
    std::function<void(RawCall&)> spoil;
    Expect expect;
    // Rows that leave this out spoil the default outflow-tract call. The spacing rows name
    // wallLineCall, since the spacing has an effect on the position there.
    std::function<RawCall()> base = [] { return RawCall(); };
};

// Corners run in order round the shape and are passed on unchecked. The span may exceed int32:
// from -(2^31-1) to 2^31-1 is 4294967294, which the extreme rows use to strain coordinate
// differences.
std::vector<OutlinePoint> rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Built on first use and kept, so the returned reference stays valid. Several rows come in pairs
// round a limit: channels 1 and 2, then 512 and 513. The point counts aim at wraparound: three
// times 2^31-1 is 6442450941, which cut to 32 bits would be 2147483645, a believable positive
// total. No record at all is served, while a record with a negative length is refused.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Buffers the call needs.
        {"null pixels", [](RawCall& c) { c.nullPixels = true; }, Expect::Refused},
        {"null placement", [](RawCall& c) { c.nullPlacement = true; }, Expect::Refused},
        {"null records", [](RawCall& c) { c.nullRecords = true; }, Expect::Refused},
        {"null points", [](RawCall& c) { c.nullPoints = true; }, Expect::Refused},
        {"null records and points without records",
         [](RawCall& c) { c.nullRecords = c.nullPoints = true; c.recordCount = 0; }, Expect::ServedUntouched},
        {"null points when no record has points",
         [](RawCall& c) { for (auto& r : c.records) r.pointCount = 0; c.points.clear(); c.nullPoints = true; },
         Expect::Refused},
        // Sizes.
        {"width 0", [](RawCall& c) { c.width = 0; }, Expect::Refused},
        {"width -1", [](RawCall& c) { c.width = -1; }, Expect::Refused},
        {"height 0", [](RawCall& c) { c.height = 0; }, Expect::Refused},
        {"height INT32_MIN", [](RawCall& c) { c.height = kInt32Min; }, Expect::Refused},
        // Channels.
        {"channels 0", [](RawCall& c) { c.channels = 0; }, Expect::Refused},
        {"channels 1", [](RawCall& c) { c.channels = 1; }, Expect::Refused},
        {"channels 2", [](RawCall& c) { c.channels = 2; }, Expect::PlacedUnscored},
        {"channels 3", [](RawCall& c) { c.channels = 3; }, Expect::PlacedScored},
        {"channels 4", [](RawCall& c) { c.channels = 4; }, Expect::PlacedScored},
        {"channels 5", [](RawCall& c) { c.channels = 5; }, Expect::PlacedUnscored},
        {"channels 512", [](RawCall& c) { c.channels = 512; }, Expect::PlacedUnscored},
        {"channels 513", [](RawCall& c) { c.channels = 513; }, Expect::Refused},
        {"channels 2^31", [](RawCall& c) { c.channels = 1u << 31; c.width = c.height = 1; }, Expect::Refused},
        // Pixel spacing, on the way that uses it.
        {"spacing 0", [](RawCall& c) { c.pixelSpacing = 0.0; }, Expect::Refused, wallLineCall},
        {"spacing -0", [](RawCall& c) { c.pixelSpacing = -0.0; }, Expect::Refused, wallLineCall},
        {"spacing -1", [](RawCall& c) { c.pixelSpacing = -1.0; }, Expect::Refused, wallLineCall},
        {"spacing NaN", [](RawCall& c) { c.pixelSpacing = std::nan(""); }, Expect::Refused, wallLineCall},
        {"spacing +inf", [](RawCall& c) { c.pixelSpacing = kInf; }, Expect::Refused, wallLineCall},
        {"spacing -inf", [](RawCall& c) { c.pixelSpacing = -kInf; }, Expect::Refused, wallLineCall},
        {"spacing 0.05", [](RawCall&) {}, Expect::PlacedScored, wallLineCall},
        // 0 in single precision: no gate distance, so no position.
        {"spacing 1e-300", [](RawCall& c) { c.pixelSpacing = 1e-300; }, Expect::ServedUntouched, wallLineCall},
        {"spacing 5e-324",
         [](RawCall& c) { c.pixelSpacing = std::numeric_limits<double>::denorm_min(); }, Expect::ServedUntouched,
         wallLineCall},
        // A gate distance past the int32 range.
        {"spacing 1e-10", [](RawCall& c) { c.pixelSpacing = 1e-10; }, Expect::ServedUntouched, wallLineCall},
        // Infinite in single precision: a gate distance of 0 pixels.
        {"spacing 1e300", [](RawCall& c) { c.pixelSpacing = 1e300; }, Expect::PlacedScored, wallLineCall},
        // Record and point counts.
        {"record count 0", [](RawCall& c) { c.recordCount = 0; }, Expect::ServedUntouched},
        {"record count -1", [](RawCall& c) { c.recordCount = -1; }, Expect::ServedUntouched},
        {"record count INT32_MIN", [](RawCall& c) { c.recordCount = kInt32Min; }, Expect::ServedUntouched},
        {"negative point count", [](RawCall& c) { c.records[1].pointCount = -1; }, Expect::Refused},
        {"point count INT32_MIN", [](RawCall& c) { c.records[2].pointCount = kInt32Min; }, Expect::Refused},
        // The points block stays 12 points long: the counts must be refused unread.
        {"point counts summing to INT32_MAX + 1",
         [](RawCall& c) { c.records[0].pointCount = kInt32Max; c.records[1].pointCount = 1; }, Expect::Refused},
        {"point counts summing past 2^32",
         [](RawCall& c) { for (auto& r : c.records) r.pointCount = kInt32Max; }, Expect::Refused},
        // Outlines.
        {"outflow tract outside the frame",
         [](RawCall& c) { c.reshape(1, rectangle(1000, 1000, 1020, 1014)); }, Expect::PlacedUnscored},
        {"septum partly outside the frame",
         [](RawCall& c) { c.reshape(0, rectangle(-5, 5, 20, 15)); }, Expect::PlacedUnscored},
        {"empty outflow tract", [](RawCall& c) { c.reshape(1, {}); }, Expect::Refused},
        {"empty septum", [](RawCall& c) { c.reshape(0, {}); }, Expect::PlacedUnscored},
        {"outflow tract on a line",
         [](RawCall& c) { c.reshape(1, {{20, 30}, {30, 30}, {40, 30}}); }, Expect::PlacedScored},
        {"outflow tract in one point",
         [](RawCall& c) { c.reshape(1, {{30, 30}, {30, 30}, {30, 30}}); }, Expect::PlacedScored},
        {"wall in one point", [](RawCall& c) { c.reshape(2, {{30, 50}}); }, Expect::PlacedScored},
        {"outflow tract at +-(2^31-1)",
         [](RawCall& c) { c.reshape(1, rectangle(-kInt32Max, -kInt32Max, kInt32Max, kInt32Max)); },
         Expect::Unscored},
        {"outflow tract at 2^31-1",
         [](RawCall& c) { c.reshape(1, rectangle(kInt32Max - 10, kInt32Max - 10, kInt32Max, kInt32Max)); },
         Expect::Unscored},
        {"outflow tract at INT32_MIN",
         [](RawCall& c) { c.reshape(1, rectangle(kInt32Min, kInt32Min, kInt32Min + 10, kInt32Min + 10)); },
         Expect::Unscored},
        {"septum at +-(2^31-1)",
         [](RawCall& c) { c.reshape(0, rectangle(-kInt32Max, -kInt32Max, kInt32Max, kInt32Max)); },
         Expect::PlacedUnscored},
        {"wall line with the wall at 2^31-1",
         [](RawCall& c) { c.reshape(2, rectangle(kInt32Max - 10, 0, kInt32Max, 5)); }, Expect::Unscored,
         wallLineCall},
        // Labels.
        {"labels outside 1 to 9",
         [](RawCall& c) { c.add(0, rectangle(1, 1, 3, 3)); c.add(10, rectangle(1, 1, 3, 3)); },
         Expect::PlacedScored},
        {"outflow tract twice", [](RawCall& c) { c.add(kLvot, rectangle(22, 32, 38, 42)); },
         Expect::PlacedScored},
        {"only unknown labels",
         [](RawCall& c) { for (auto& r : c.records) r.label = kInt32Min; }, Expect::ServedUntouched},
    };
    return table;
}

// Compares bytes, not values, so even a NaN or a changed sign of zero counts as a difference.
bool sameBits(const GatePlacement& a, const GatePlacement& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Uses EXPECT checks throughout, so one failing row does not hide those after it.
TEST(HostileInputs, EveryRefusalAndEdgeChoice) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A fresh call for each row, because spoiling changes it in place. The base has to exist
        // first: spoilers index its records.
        RawCall call = c.base();
        c.spoil(call);
        // Reset for each row, or a position left by the row before would pass for a new one. With
        // a null placement the call never sees p, so that row really tests only the result.
        GatePlacement p = kUntouched;
        const bool served = call.run(p);
        // Either coordinate is enough, since one of them could happen to equal its sentinel.
        const bool moved = p.x != kUntouched.x || p.y != kUntouched.y;
        const bool scored = std::memcmp(&p.score, &kUntouched.score, sizeof p.score) != 0;
        switch (c.expect) {
            case Expect::Refused:
                EXPECT_FALSE(served);
                EXPECT_TRUE(sameBits(p, kUntouched));
                break;
            // The position is written before scoring fails and is not taken back, so callers see
            // new x and y beside the old score.
            case Expect::PlacedUnscored:
                EXPECT_FALSE(served);
                EXPECT_TRUE(moved);
                EXPECT_FALSE(scored);
                break;
            case Expect::ServedUntouched:
                EXPECT_TRUE(served);
                EXPECT_TRUE(sameBits(p, kUntouched));
                break;
            case Expect::PlacedScored:
                EXPECT_TRUE(served);
                EXPECT_TRUE(moved);
                // Rules out NaN and infinity with a clear message before the range is checked.
                // Both ends of the range are allowed.
                EXPECT_TRUE(std::isfinite(p.score));
                EXPECT_GE(p.score, 0.0f);
                EXPECT_LE(p.score, 1.125f);
                break;
            case Expect::Unscored:
                // The score must stay untouched on both outcomes. If the call returns false, x and
                // y may or may not have moved; if it returns true, they must not have, as that
                // means no position was found.
                EXPECT_FALSE(scored);
                if (served) EXPECT_FALSE(moved);
                break;
        }
    }
}

}  // namespace
