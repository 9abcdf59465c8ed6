// A recording's fan found once: the frames of one recording fit the fan its
// first frame gave, a changed fan does not, and the assessment with a
// sector given is a function of the frame and the sector alone.
#include "assess/assessment.h"
#include "assess/held_sector.h"
#include "assess/sector.h"
#include "orbelin_assess.h"
#include "support/synthetic_fan.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using orbelin_assess::fanUnchanged;
using orbelin_assess::findSector;
using orbelin_assess::Sector;
using orbelin_assess::sectorStruct;
using orbelin_assess_test::Fan;
using orbelin_assess_test::fanFrame;

cv::Mat grey(const cv::Mat& bgr) { return orbelin_assess::greyOf(bgr.data, 3, bgr.cols, bgr.rows); }

const cv::Rect kWhole(0, 0, 640, 480);

// Fans whose rim lies inside the frame, is crossed by the ECG trace, or lies
// below the frame; one tilted.
const Fan kFans[] = {{{320, 0}, 30.0, 460}, {{320, -40}, 45.0, 500}, {{330, -20}, 50.0, 470}, {{300, 10}, 35.0, 420}};

TEST(HeldSector, ARecordingsFramesFitItsFirstFramesFan) {
    for (const Fan& f : kFans) {
        SCOPED_TRACE(::testing::Message() << "apex " << f.apex << ", half angle " << f.halfAngleDeg);
        const auto first = findSector(grey(fanFrame(f, kWhole.size(), 1)), kWhole);
        ASSERT_TRUE(first);
        for (uint64_t speckle = 2; speckle < 8; ++speckle)
            EXPECT_TRUE(fanUnchanged(grey(fanFrame(f, kWhole.size(), speckle)), kWhole, *first)) << speckle;
        // Searched within a region that cuts the fan, checked within it.
        const cv::Rect region(40, 0, 560, 400);
        const auto within = findSector(grey(fanFrame(f, kWhole.size(), 1)), region);
        ASSERT_TRUE(within);
        EXPECT_TRUE(fanUnchanged(grey(fanFrame(f, kWhole.size(), 9)), region, *within));
    }
}

cv::Mat shifted(const cv::Mat& frame, double dx, double dy) {
    cv::Mat out;
    const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(frame, out, move, frame.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out;
}

// Each a frame of another fan than the held one's, by a little more than
// the tolerance where it changed.
TEST(HeldSector, AChangedFanDoesNotFit) {
    const Fan f{{320, 0}, 40.0, 430};
    const auto held = findSector(grey(fanFrame(f, kWhole.size(), 1)), kWhole);
    ASSERT_TRUE(held);
    const cv::Mat frame = fanFrame(f, kWhole.size(), 2);
    // One edge alone moved: the frame's left half or right half of another fan.
    const auto halves = [&](const Fan& left, const Fan& right) {
        cv::Mat out = fanFrame(left, kWhole.size(), 2);
        fanFrame(right, kWhole.size(), 2).colRange(f.apex.x, kWhole.width).copyTo(out.colRange(f.apex.x, kWhole.width));
        return out;
    };
    const Fan wider{f.apex, f.halfAngleDeg + 2, f.radius}, narrower{f.apex, f.halfAngleDeg - 2, f.radius};
    const struct {
        const char* what;
        cv::Mat frame;
    } changed[] = {
        {"moved 6 px right", shifted(frame, 6, 0)},
        {"moved 6 px left", shifted(frame, -6, 0)},
        {"moved 8 px down", shifted(frame, 0, 8)},
        {"deeper by 8 px", fanFrame({f.apex, f.halfAngleDeg, f.radius + 8}, kWhole.size(), 2)},
        {"shallower by 8 px", fanFrame({f.apex, f.halfAngleDeg, f.radius - 8}, kWhole.size(), 2)},
        {"shallower by half", fanFrame({f.apex, f.halfAngleDeg, f.radius / 2}, kWhole.size(), 2)},
        {"wider by 2 degrees", fanFrame({f.apex, f.halfAngleDeg + 2, f.radius}, kWhole.size(), 2)},
        {"narrower by 2 degrees", fanFrame({f.apex, f.halfAngleDeg - 2, f.radius}, kWhole.size(), 2)},
        {"left edge out by 2 degrees", halves(wider, f)},
        {"left edge in by 2 degrees", halves(narrower, f)},
        {"right edge out by 2 degrees", halves(f, wider)},
        {"right edge in by 2 degrees", halves(f, narrower)},
        {"blank", cv::Mat::zeros(kWhole.size(), CV_8UC3)},
        {"all echo", cv::Mat(kWhole.size(), CV_8UC3, cv::Scalar::all(90))},
    };
    EXPECT_TRUE(fanUnchanged(grey(frame), kWhole, *held));
    for (const auto& c : changed) EXPECT_FALSE(fanUnchanged(grey(c.frame), kWhole, *held)) << c.what;

    // Sectors no check can measure, and one that lies beside the bounds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Sector bad[] = {{{nan, 0}, held->leftEdge, held->rightEdge, held->radius},
                          {held->apex, {-0.5, -0.8}, held->rightEdge, held->radius},
                          {held->apex, held->leftEdge, held->rightEdge, 0.0},
                          {held->apex, {-1.0, 1e-300}, held->rightEdge, held->radius},
                          {{1e12, 0}, held->leftEdge, held->rightEdge, held->radius},
                          {{320, 900}, held->leftEdge, held->rightEdge, held->radius}};
    for (const Sector& s : bad) EXPECT_FALSE(fanUnchanged(grey(frame), kWhole, s)) << s.apex << " " << s.radius;
}

OrbelinAssessResult assessed(const cv::Mat& frame, const Sector* held) {
    OrbelinAssessOptions o = orbelin_assess::defaultOptions();
    if (held) {
        o.hasSector = 1;
        o.sector = sectorStruct(*held);
    }
    EXPECT_TRUE(orbelin_assess::validOptions(o));
    const orbelin::CallArguments call{frame.data, 3, frame.cols, frame.rows, 0.03, 0, nullptr, nullptr};
    return orbelin_assess::assess(call, o).result;
}

bool sameBytes(const OrbelinAssessResult& a, const OrbelinAssessResult& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(HeldSector, TheAssessmentMeasuresFromTheSectorGivenWhileTheFrameFitsIt) {
    const Fan f{{320, 0}, 40.0, 430};
    const auto held = findSector(grey(fanFrame(f, kWhole.size(), 1)), kWhole);
    ASSERT_TRUE(held);
    // Dark speck at the edges, as a recording's speckle moves them.
    cv::Mat later = fanFrame(f, kWhole.size(), 3), specks(kWhole.size(), CV_8UC1);
    cv::RNG(3).fill(specks, cv::RNG::UNIFORM, 0, 100);
    later.setTo(cv::Scalar::all(0), specks < 30);
    const auto own = findSector(grey(later), kWhole);
    ASSERT_TRUE(own);
    ASSERT_NE(own->apex, held->apex);  // the speckle moved the later frame's own search

    const OrbelinAssessResult r = assessed(later, &*held);
    EXPECT_EQ(r.hasSector, 1);
    EXPECT_EQ(r.sectorHeld, 1);
    EXPECT_EQ(r.apexX.value, held->apex.x);
    EXPECT_EQ(r.apexY.value, held->apex.y);
    const OrbelinAssessSector given = sectorStruct(*held);
    EXPECT_EQ(std::memcmp(&r.sector, &given, sizeof given), 0);
    EXPECT_EQ(std::string(r.sectorSource), "sector held from an earlier frame");
    EXPECT_TRUE(sameBytes(r, assessed(later, &*held)));  // the frame and the sector alone decide

    // Without a sector, the frame's own search; a frame the sector does not
    // fit is searched as if none had been given.
    const OrbelinAssessResult alone = assessed(later, nullptr);
    EXPECT_EQ(alone.sectorHeld, 0);
    EXPECT_EQ(alone.apexX.value, own->apex.x);
    const cv::Mat moved = shifted(later, 0, 12);
    EXPECT_TRUE(sameBytes(assessed(moved, &*held), assessed(moved, nullptr)));
    EXPECT_EQ(assessed(moved, &*held).sectorHeld, 0);
    const OrbelinAssessResult blank = assessed(cv::Mat::zeros(kWhole.size(), CV_8UC3), &*held);
    EXPECT_EQ(blank.hasSector, 0);
    EXPECT_EQ(std::string(blank.sectorSource), "no sector found");
}

TEST(HeldSector, ASectorThatIsNoneIsAnOptionOutOfRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const OrbelinAssessSector bad[] = {{320, 0, -0.5, 0.8, 0.5, 0.8, inf},
                                       {320, 0, -0.5, 0.8, 0.5, 0.0, 400},
                                       {320, 0, -0.5, 0.8, 0.5, 0.8, -1},
                                       {320, std::nan(""), -0.5, 0.8, 0.5, 0.8, 400}};
    for (const OrbelinAssessSector& s : bad) {
        OrbelinAssessOptions o = orbelin_assess::defaultOptions();
        o.hasSector = 1;
        o.sector = s;
        EXPECT_FALSE(orbelin_assess::validOptions(o));
        o.hasSector = 0;  // not read without hasSector
        EXPECT_TRUE(orbelin_assess::validOptions(o));
    }
}

}  // namespace
