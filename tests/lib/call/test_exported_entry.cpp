// The exported function's contract: what it refuses before any work, and what
// it writes on each way out.
#include "support/labels.h"
#include "support/spoilt_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace orbelin_test;

TEST(ExportedEntry, RefusesUnreadableCallsAndWritesNothing) {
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
    for (const Refusal& r : entryRefusals()) {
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
    // The mitral valve with no points sits between the others: the outflow
    // tract's points still start right after the septum's.
    Call call = placingCall();
    call.structures.insert(call.structures.begin() + 1, Structure{kMv, {}});
    GatePlacement p = untouchedPlacement();
    // The valve's empty outline is scored and makes the call fail, after the
    // position from the outflow tract was written.
    EXPECT_FALSE(call.run(p));
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 235);
    EXPECT_EQ(p.score, untouchedPlacement().score);
}
