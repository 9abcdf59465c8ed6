// The fan and its apex found from frames of known geometry.
#include "assess/sector.h"
#include "support/synthetic_fan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orbelin_assess::findSector;
using orbelin_assess::greyOf;
using orbelin_assess::insideSector;
using orbelin_assess_test::along;
using orbelin_assess_test::Fan;
using orbelin_assess_test::fanFrame;

cv::Mat greyFrame(const cv::Mat& bgr) { return greyOf(bgr.data, 3, bgr.cols, bgr.rows); }

// Openings of 30, 60, 90 and 100 degrees; apex at the top edge or above
// the frame; fans whose edges leave through the frame's sides and whose rim
// the ECG trace crosses.
const Fan kFans[] = {
    {{320, 0}, 15.0, 460},  {{320, 0}, 30.0, 460},   {{320, 0}, 45.0, 470},
    {{320, -40}, 45.0, 500}, {{300, -100}, 30.0, 560}, {{330, -20}, 50.0, 470},
};

TEST(Sector, ApexWithinAPixelAndGatesInAndOut) {
    for (const Fan& f : kFans) {
        SCOPED_TRACE(::testing::Message() << "apex " << f.apex << ", half angle " << f.halfAngleDeg);
        const cv::Mat grey = greyFrame(fanFrame(f));
        const auto s = findSector(grey, cv::Rect(0, 0, grey.cols, grey.rows));
        ASSERT_TRUE(s);
        EXPECT_LE(std::hypot(s->apex.x - f.apex.x, s->apex.y - f.apex.y), 1.0) << s->apex;

        // Well inside, on the fan's middle line and near each edge; outside
        // beside each edge and beyond the rim (all within the frame).
        const double mid = 0.5 * f.radius;
        EXPECT_TRUE(insideSector(*s, along(f, 0, 0.6 * f.radius)));
        EXPECT_TRUE(insideSector(*s, along(f, f.halfAngleDeg - 3, mid)));
        EXPECT_TRUE(insideSector(*s, along(f, -f.halfAngleDeg + 3, mid)));
        EXPECT_FALSE(insideSector(*s, along(f, f.halfAngleDeg + 3, mid)));
        EXPECT_FALSE(insideSector(*s, along(f, -f.halfAngleDeg - 3, mid)));
        const cv::Point2d beyondRim = along(f, 0, f.radius + 8);
        if (beyondRim.y < grey.rows) {
            EXPECT_FALSE(insideSector(*s, beyondRim));
        }
        EXPECT_TRUE(insideSector(*s, along(f, 0, f.radius - 8)));
    }
}

TEST(Sector, NoneWithoutAFan) {
    const cv::Rect whole(0, 0, 640, 480);
    const cv::Mat blank = cv::Mat::zeros(480, 640, CV_8UC1);
    EXPECT_FALSE(findSector(blank, whole));
    cv::Mat linear = blank.clone();  // a linear probe's rectangle of echo data
    cv::rectangle(linear, cv::Rect(160, 0, 320, 400), 120, cv::FILLED);
    EXPECT_FALSE(findSector(linear, whole));
    EXPECT_FALSE(findSector(cv::Mat(480, 640, CV_8UC1, cv::Scalar(90)), whole));  // echo everywhere
}

TEST(Sector, KeptWithinTheRegionItIsSearchedIn) {
    const Fan f{{320, 0}, 45.0, 470};
    const cv::Mat grey = greyFrame(fanFrame(f));
    // The region cuts both edges off below row 300 and the rim: the apex
    // still comes from the edges above.
    const auto s = findSector(grey, cv::Rect(60, 0, 520, 380));
    ASSERT_TRUE(s);
    EXPECT_LE(std::hypot(s->apex.x - f.apex.x, s->apex.y - f.apex.y), 1.0) << s->apex;
}

// Of two fans of the same size, the one whose first pixel comes first in
// raster order: the higher, or at the same height the left one.
TEST(Sector, TheFirstOfTwoEqualFans) {
    const cv::Size size(640, 480);
    const Fan left{{160, 10}, 30.0, 200}, right{{480, 10}, 30.0, 200}, higherRight{{480, 9}, 30.0, 200};
    const cv::Rect whole(0, 0, size.width, size.height);
    const auto apexOf = [&](const Fan& a, const Fan& b) {
        const auto s = findSector(orbelin_assess_test::fanMask(a, size) | orbelin_assess_test::fanMask(b, size), whole);
        return s ? s->apex : cv::Point2d(-1, -1);
    };
    EXPECT_NEAR(apexOf(left, right).x, 160.0, 1.0);
    EXPECT_NEAR(apexOf(left, higherRight).x, 480.0, 1.0);

}

// The rim's last rows hang on the rest of the fan by a corner only (two
// squares across a cut): still one region, reaching the whole radius.
TEST(Sector, OneRegionThroughACorner) {
    const Fan f{{320, 0}, 30.0, 470};
    cv::Mat mask = orbelin_assess_test::fanMask(f, {640, 480});
    mask.rowRange(400, 412).setTo(0);
    mask(cv::Rect(318, 400, 6, 6)).setTo(255);
    mask(cv::Rect(324, 406, 6, 6)).setTo(255);
    const auto s = findSector(mask, cv::Rect(0, 0, 640, 480));
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->radius, f.radius, 2.0);
}

}  // namespace
