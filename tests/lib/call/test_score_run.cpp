// What a call returns and writes on each way through it, on frames that look
// like echocardiography.
#include "support/call_generator.h"
#include "support/labels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace orbelin_test;

namespace {

// The structures of the echo frame, each with its label.
const Structure kSeptum{kIvs, denseOutline({{40, 60}, {200, 140}, {190, 160}, {30, 80}})};
const Structure kTract{kLvot, denseOutline({{150, 200}, {230, 200}, {230, 260}, {150, 260}})};
const Structure kWall{kAorticWall, denseOutline({{250, 280}, {420, 300}, {420, 330}, {250, 310}})};
const Structure kLeaflet{kAml, denseOutline({{300, 120}, {360, 150}, {355, 160}, {295, 130}})};
const Structure kAnteriorSeptum{kAntSeptum, denseOutline({{60, 100}, {140, 60}, {150, 75}, {70, 115}})};

Call echoCall(std::vector<Structure> structures, int channels = 3) {
    Call call;
    call.structures = std::move(structures);
    call.frame = echoFrame({480, 360}, call.structures, channels);
    call.pixelSpacing = 0.03;
    return call;
}

enum class Fields { Unchanged, All, ScoreOnly, PositionOnly };

struct Row {
    std::string path;
    std::function<Call()> make;
    bool result;
    Fields written;
};

}  // namespace

TEST(ScoreRun, EveryWayThroughACall) {
    const Row rows[] = {
        {"channels 1 refused at the entry",
         [] { return echoCall({kSeptum, kTract, kWall}, 1); }, false, Fields::Unchanged},
        {"refused label list", [] { return echoCall({kSeptum, kLeaflet}); }, false,
         Fields::Unchanged},
        {"two records", [] { return echoCall({kTract, kWall}); }, false, Fields::Unchanged},
        {"no method", [] { return echoCall({kSeptum, kWall, kAnteriorSeptum}); }, true,
         Fields::Unchanged},
        {"one record", [] { return echoCall({kTract}); }, true, Fields::Unchanged},
        {"method A fails (too few structures without the tract)",
         [] { return echoCall({kSeptum, kLeaflet, kWall}); }, true, Fields::Unchanged},
        {"method A places and scores", [] { return echoCall({kSeptum, kTract, kWall}); },
         true, Fields::All},
        {"method B places and scores",
         [] { return echoCall({kAnteriorSeptum, kTract, kWall}); }, true, Fields::All},
        {"method B succeeds without a position (horizontal wall side)",
         [] {
             return echoCall({kLeaflet,
                              {kAorticWall, denseOutline({{250, 280}, {420, 280}, {420, 320}, {250, 320}})},
                              kAnteriorSeptum});
         },
         true, Fields::ScoreOnly},
        {"order check fails",
         [] { return echoCall({{kAntSeptum, denseOutline({{60, 300}, {140, 300}, {140, 340}, {60, 340}})},
                               kTract, kWall}); },
         false, Fields::Unchanged},
        {"error before placement (empty outline measured)",
         [] { return echoCall({kSeptum, {kLvot, {}}, kWall}); }, false, Fields::Unchanged},
        {"error in scoring (two channels)",
         [] { return echoCall({kSeptum, kTract, kWall}, 2); }, false,
         Fields::PositionOnly},
        {"error in scoring (an outline leaves the frame)",
         [] { return echoCall({{kIvs, {{10, 10}, {600, 10}, {10, 40}}}, kTract, kWall}); }, false,
         Fields::PositionOnly},
    };
    for (const Row& row : rows) {
        const Call call = row.make();
        GatePlacement p = untouchedPlacement();
        EXPECT_EQ(call.run(p), row.result) << row.path;
        const bool positionWritten = p.x != untouchedPlacement().x || p.y != untouchedPlacement().y;
        const bool scoreWritten = p.score != untouchedPlacement().score;
        const bool expectPosition = row.written == Fields::All || row.written == Fields::PositionOnly;
        const bool expectScore = row.written == Fields::All || row.written == Fields::ScoreOnly;
        EXPECT_EQ(positionWritten, expectPosition) << row.path;
        EXPECT_EQ(scoreWritten, expectScore) << row.path;
        if (scoreWritten) {
            EXPECT_GE(p.score, 0.0f) << row.path;
            EXPECT_LE(p.score, 1.07f) << row.path;
        }
    }
}

TEST(ScoreRun, TractWayPositionsOnAnEchoFrame) {
    GatePlacement a = untouchedPlacement(), b = untouchedPlacement();
    ASSERT_TRUE(echoCall({kSeptum, kTract, kWall}).run(a));
    ASSERT_TRUE(echoCall({kAnteriorSeptum, kTract, kWall}).run(b));
    EXPECT_EQ(cv::Point(a.x, a.y), cv::Point(186, 235));  // centre (190, 230) moved by (-4, +5)
    EXPECT_EQ(cv::Point(b.x, b.y), cv::Point(192, 233));  // and by (+2, +3)
}

TEST(ScoreRun, InteratrialSeptumEndsTheScoring) {
    // LVOT, wall, interatrial septum, IVS: method A. The interatrial septum
    // stops the image scores, so the IVS after it, though outside the frame,
    // does no harm.
    const std::vector<cv::Point> outside = {{-50, 10}, {-10, 10}, {-10, 40}};
    const Call call = echoCall({kTract, kWall, {kIas, kLeaflet.points}, {kIvs, outside}});
    GatePlacement p = untouchedPlacement();
    EXPECT_TRUE(call.run(p));
    EXPECT_NE(p.score, untouchedPlacement().score);
    // Without the stop, the same outline fails the call.
    const Call unstopped = echoCall({kTract, kWall, {kMv, kLeaflet.points}, {kIvs, outside}});
    GatePlacement q = untouchedPlacement();
    EXPECT_FALSE(unstopped.run(q));
}

TEST(ScoreRun, RepeatedLabelsLeaveTheLastRecordsUnscored) {
    // LVOT, LVOT, wall, IVS: three names, so records 0 to 2 are scored and
    // the IVS (record 3) is not, even with an outline outside the frame.
    const Call call =
        echoCall({kTract, kTract, kWall, {kIvs, {{-50, 10}, {-10, 10}, {-10, 40}}}});
    GatePlacement p = untouchedPlacement();
    EXPECT_TRUE(call.run(p));
    EXPECT_NE(p.score, untouchedPlacement().score);
}

TEST(ScoreRun, ScoresAreReproducibleToTheBit) {
    const Call call = echoCall({kAnteriorSeptum, kTract, kWall});
    GatePlacement first = untouchedPlacement(), second = untouchedPlacement();
    ASSERT_TRUE(call.run(first));
    ASSERT_TRUE(call.run(second));
    EXPECT_TRUE(samePlacement(first, second));
}

TEST(ScoreRun, BgraFramesAreScoredLikeBgr) {
    const std::vector<Structure> s = {kSeptum, kTract, kWall};
    Call bgr = echoCall(s), bgra = echoCall(s, 4);
    GatePlacement a = untouchedPlacement(), b = untouchedPlacement();
    ASSERT_TRUE(bgr.run(a));
    ASSERT_TRUE(bgra.run(b));
    EXPECT_TRUE(samePlacement(a, b));
}
