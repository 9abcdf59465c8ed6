// The exported function's contract: what it refuses before any work, and what
// it writes on each way out.
#include "support/call.h"
#include "support/call_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace orbelin_test;

namespace {

// A call that places a gate by method A's outflow-tract way at (116, 235).
Call placingCall() {
    Call call;
    call.structures = {{1, corners(60, 60, 90, 120)},
                       {3, corners(100, 200, 140, 260)},
                       {4, corners(150, 270, 230, 300)}};
    return call;
}

// The arguments of placingCall() as the host passes them, to be spoilt one
// at a time.
struct RawCall {
    Call placing = placingCall();
    CallBuffers buffers = callBuffers(placing.structures);
    const uint8_t* pixelData = placing.frame.data;
    uint32_t channels = 3;
    int32_t width = placing.frame.cols, height = placing.frame.rows;
    double pixelSpacing = placing.pixelSpacing;
    const SegmentRecord* recordData = buffers.records.data();
    const OutlinePoint* pointData = buffers.points.data();
    int32_t recordCount = 3;
    bool withPlacement = true;

    bool run(GatePlacement& p) const {
        return OrbelinPostProcess(pixelData, channels, width, height, pixelSpacing, recordCount,
                                  recordData, pointData, withPlacement ? &p : nullptr);
    }
};

struct Refusal {
    std::string name;
    void (*spoil)(RawCall&);
};

}  // namespace

TEST(ExportedEntry, RefusesUnreadableCallsAndWritesNothing) {
    const Refusal refusals[] = {
        {"null pixels", [](RawCall& c) { c.pixelData = nullptr; }},
        {"no channels", [](RawCall& c) { c.channels = 0; }},
        {"one channel", [](RawCall& c) { c.channels = 1; }},
        {"null placement", [](RawCall& c) { c.withPlacement = false; }},
        {"null records", [](RawCall& c) { c.recordData = nullptr; }},
        {"negative point count", [](RawCall& c) { c.buffers.records[1].pointCount = -1; }},
        {"null points", [](RawCall& c) { c.pointData = nullptr; }},
        {"zero width", [](RawCall& c) { c.width = 0; }},
        {"zero height", [](RawCall& c) { c.height = 0; }},
        {"negative width", [](RawCall& c) { c.width = -320; }},
        {"negative height", [](RawCall& c) { c.height = -320; }},
        {"more than 512 channels", [](RawCall& c) { c.channels = 513; }},
        {"channels beyond int range", [](RawCall& c) { c.channels = 0x80000000u; }},
        {"zero pixel spacing", [](RawCall& c) { c.pixelSpacing = 0.0; }},
        {"negative pixel spacing", [](RawCall& c) { c.pixelSpacing = -0.05; }},
        {"NaN pixel spacing", [](RawCall& c) { c.pixelSpacing = std::nan(""); }},
        {"infinite pixel spacing",
         [](RawCall& c) { c.pixelSpacing = std::numeric_limits<double>::infinity(); }},
        // Never read: the sum of the counts leaves the 32-bit index range.
        {"point index overflow",
         [](RawCall& c) {
             c.buffers.records[0].pointCount = std::numeric_limits<int32_t>::max();
             c.buffers.records[1].pointCount = 1;
         }},
    };
    {
        // Unspoilt, the call is served and places and scores a gate, so a
        // row that is not refused writes the record.
        RawCall call;
        GatePlacement p = untouchedPlacement();
        ASSERT_TRUE(call.run(p));
        ASSERT_EQ(p.x, 116);
        ASSERT_EQ(p.y, 235);
        ASSERT_NE(p.score, untouchedPlacement().score);
    }
    for (const Refusal& r : refusals) {
        RawCall call;
        r.spoil(call);
        GatePlacement p = untouchedPlacement();
        EXPECT_FALSE(call.run(p)) << r.name;
        EXPECT_TRUE(samePlacement(p, untouchedPlacement())) << r.name;
    }
}

TEST(ExportedEntry, NoRecordsIsServedWithoutReadingRecordsOrPoints) {
    for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
        RawCall call;
        call.recordCount = count;
        call.recordData = nullptr;
        call.pointData = nullptr;
        GatePlacement p = untouchedPlacement();
        EXPECT_TRUE(call.run(p)) << count;
        EXPECT_TRUE(samePlacement(p, untouchedPlacement()));
    }
}

TEST(ExportedEntry, TwoChannelsPassTheEntry) {
    RawCall call;
    call.channels = 2;
    call.recordCount = 1;
    GatePlacement p = untouchedPlacement();
    EXPECT_TRUE(call.run(p));
}

TEST(ExportedEntry, SuccessfulPlacementWritesAllThreeFields) {
    GatePlacement p = untouchedPlacement();
    ASSERT_TRUE(placingCall().run(p));
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 235);
    EXPECT_GT(p.score, 0.0f);
    EXPECT_LT(p.score, 1.1f);
}

TEST(ExportedEntry, AuxiliaryBytesDoNotChangeTheResult) {
    const Call call = placingCall();
    GatePlacement plain = untouchedPlacement();
    ASSERT_TRUE(call.run(plain));

    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
    for (const Structure& s : call.structures) {
        SegmentRecord r;
        std::memset(&r, 0xA5, sizeof r);
        r.label = s.label;
        r.pointCount = static_cast<int32_t>(s.points.size());
        records.push_back(r);
        for (const cv::Point& q : s.points) points.push_back({q.x, q.y});
    }
    GatePlacement withAux = untouchedPlacement();
    ASSERT_TRUE(OrbelinPostProcess(call.frame.data, 3, call.frame.cols, call.frame.rows,
                                   call.pixelSpacing, 3, records.data(), points.data(), &withAux));
    EXPECT_TRUE(samePlacement(plain, withAux));
}

TEST(ExportedEntry, EmptyRecordTakesNoPointsFromTheNext) {
    // Label 9 with no points sits between the others: the outflow tract's
    // points still start right after the septum's.
    Call call = placingCall();
    call.structures.insert(call.structures.begin() + 1, Structure{9, {}});
    GatePlacement p = untouchedPlacement();
    // Label 9's empty outline is scored and makes the call fail, after the
    // position from the outflow tract was written.
    EXPECT_FALSE(call.run(p));
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 235);
    EXPECT_EQ(p.score, untouchedPlacement().score);
}
