// The exported function's contract: what it refuses before any work, and what
// it writes on each way out.
#include "support/call.h"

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

struct RawCall {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64 * 48 * 3, 50);
    const uint8_t* pixelData = pixels.data();
    uint32_t channels = 3;
    int32_t width = 64, height = 48;
    double pixelSpacing = 0.05;
    std::vector<SegmentRecord> records = std::vector<SegmentRecord>(3, SegmentRecord{});
    const SegmentRecord* recordData = nullptr;
    std::vector<OutlinePoint> points = std::vector<OutlinePoint>(12, OutlinePoint{1, 1});
    const OutlinePoint* pointData = nullptr;
    int32_t recordCount = 3;
    bool withPlacement = true;

    RawCall() {
        for (int i = 0; i < 3; ++i) {
            records[i].label = i + 3;
            records[i].pointCount = 4;
        }
        recordData = records.data();
        pointData = points.data();
    }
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
        {"negative point count", [](RawCall& c) { c.records[1].pointCount = -1; }},
        {"null points", [](RawCall& c) { c.pointData = nullptr; }},
        {"zero width", [](RawCall& c) { c.width = 0; }},
        {"negative height", [](RawCall& c) { c.height = -48; }},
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
             c.records[0].pointCount = std::numeric_limits<int32_t>::max();
             c.records[1].pointCount = 1;
         }},
    };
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
    call.pixels.resize(64 * 48 * 2);
    call.pixelData = call.pixels.data();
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
