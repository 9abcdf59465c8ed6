// The fan and its apex found from frames of known geometry.
#include "assess/frame_grey.h"
#include "assess/sector.h"
#include "support/synthetic_fan.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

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
    // A well-formed fan covering under 5 % of the searched bounds is a speck
    // of something else; searched in bounds it fills, it is the fan.
    const cv::Mat small = orbelin_assess_test::fanMask({{320, 0}, 30.0, 100}, {640, 480});
    EXPECT_FALSE(findSector(small, whole));
    EXPECT_TRUE(findSector(small, cv::Rect(220, 0, 200, 110)));
}

TEST(Sector, KeptWithinTheRegionItIsSearchedIn) {
    const Fan f{{320, 0}, 45.0, 470};
    const cv::Mat grey = greyFrame(fanFrame(f));
    // The region cuts both edges off below row 260 and the rim, or one edge
    // alone below row 120 (more of its rows cut than left): the apex still
    // comes from the edges' rows inside it, the cut rows being the region's
    // border, not the fan's.
    for (const cv::Rect bounds : {cv::Rect(60, 0, 520, 380), cv::Rect(200, 0, 440, 480), cv::Rect(0, 0, 440, 480)}) {
        const auto s = findSector(grey, bounds);
        ASSERT_TRUE(s) << bounds;
        EXPECT_LE(std::hypot(s->apex.x - f.apex.x, s->apex.y - f.apex.y), 1.0) << s->apex << " in " << bounds;
    }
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
// squares across a cut, the lower one down to the right or to the left of
// the upper): still one region, reaching the whole radius.
TEST(Sector, OneRegionThroughACorner) {
    const Fan f{{320, 0}, 30.0, 470};
    for (const int lowerX : {324, 312}) {
        cv::Mat mask = orbelin_assess_test::fanMask(f, {640, 480});
        mask.rowRange(400, 412).setTo(0);
        mask(cv::Rect(318, 400, 6, 6)).setTo(255);
        mask(cv::Rect(lowerX, 406, 6, 6)).setTo(255);
        const auto s = findSector(mask, cv::Rect(0, 0, 640, 480));
        ASSERT_TRUE(s) << lowerX;
        EXPECT_NEAR(s->radius, f.radius, 2.0) << lowerX;
    }
}

// The search's grey: BGR and BGRA as cv::cvtColor gives it, any other count
// of channels its first channel, each pixel `channels` bytes after the last
// and each row `channels` bytes a pixel after the one above.
TEST(Sector, GreyOfEveryChannelCount) {
    const int width = 37, height = 5;
    for (const uint32_t channels : {1u, 2u, 3u, 4u, 5u, 7u}) {
        std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
        cv::RNG rng(channels);
        for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng.uniform(0, 256));
        const cv::Mat frame(height, width, CV_8UC(static_cast<int>(channels)), pixels.data());
        cv::Mat want;
        if (channels == 3 || channels == 4) {
            cv::cvtColor(frame, want, channels == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        } else {
            cv::extractChannel(frame, want, 0);
        }
        const cv::Mat got = greyOf(pixels.data(), channels, width, height);
        ASSERT_EQ(got.type(), CV_8UC1);
        EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << channels << " channels";
        // Asked for a stretch of rows at a time, overlapping and beyond the
        // frame: the rows asked for hold the same bits.
        const orbelin_assess::FrameGrey lazy(pixels.data(), channels, width, height);
        for (const auto& [first, last] : {std::pair{3, 3}, {-2, 1}, {1, 3}, {2, 9}}) {
            const cv::Mat rows = lazy.withRows(first, last).rowRange(std::max(first, 0), std::min(last, height - 1) + 1);
            EXPECT_EQ(cv::norm(rows, want.rowRange(std::max(first, 0), std::min(last, height - 1) + 1), cv::NORM_INF), 0.0)
                << channels << " channels, rows " << first << " to " << last;
        }
    }
}

// What is not a fan: a flared rectangle (edges opening by under 10
// degrees), a fan with a bar standing on its apex (the region reaches above
// where its edges meet), a fan whose left edge is a staircase (no straight
// edge). Each would give edges and an apex if the rule were not there.
TEST(Sector, NoneForWhatOnlyLooksLikeAFan) {
    const cv::Size size(640, 480);
    const cv::Rect whole(0, 0, size.width, size.height);
    EXPECT_FALSE(findSector(orbelin_assess_test::fanMask({{320, -2000}, 4.0, 2480}, size), whole));
    EXPECT_TRUE(findSector(orbelin_assess_test::fanMask({{320, -2000}, 6.0, 2480}, size), whole));

    cv::Mat barred = orbelin_assess_test::fanMask({{320, 40}, 40.0, 400}, size);
    EXPECT_TRUE(findSector(barred, whole));
    barred(cv::Rect(317, 28, 7, 14)).setTo(255);
    EXPECT_FALSE(findSector(barred, whole));

    // Bands of 12 rows whose left ends are cut back by 0, 6, 12 and 18 pixels in turn.
    cv::Mat stairs = orbelin_assess_test::fanMask({{320, 0}, 40.0, 460}, size);
    for (int y = 0; y < size.height; ++y) {
        uint8_t* row = stairs.ptr<uint8_t>(y);
        int x = 0;
        while (x < size.width / 2 && !row[x]) ++x;
        for (int k = 0; k < 6 * (y / 12 % 4) && x + k < size.width / 2; ++k) row[x + k] = 0;
    }
    EXPECT_FALSE(findSector(stairs, whole));
}

// Text or a blob touching an edge from outside is no part of the edge: the
// apex is still where the edges meet.
TEST(Sector, EdgesLeaveOutWhatTouchesThemFromOutside) {
    const orbelin_assess_test::Fan f{{320, 0}, 45.0, 470};
    cv::Mat mask = orbelin_assess_test::fanMask(f, {640, 480});
    mask(cv::Rect(130, 150, 60, 30)).setTo(255);  // the left edge passes x = 170 at row 150
    mask(cv::Rect(470, 220, 60, 30)).setTo(255);
    const auto s = findSector(mask, cv::Rect(0, 0, 640, 480));
    ASSERT_TRUE(s);
    EXPECT_LE(std::hypot(s->apex.x - f.apex.x, s->apex.y - f.apex.y), 1.0) << s->apex;
}

// Scan conversion fills the pixels whose centres lie within the radius, so
// the rim lies half a pixel beyond the last centres: no point of the fan is
// cut off, and the rim is found within a pixel of the true one.
TEST(Sector, RimHalfAPixelBeyondTheLastPixels) {
    for (const orbelin_assess_test::Fan& f : {orbelin_assess_test::Fan{{320, 0}, 30.0, 460},
                                               orbelin_assess_test::Fan{{320, -40}, 45.0, 500},
                                               orbelin_assess_test::Fan{{300, 10}, 60.0, 300}}) {
        const auto s = findSector(orbelin_assess_test::fanMask(f, {640, 480}), cv::Rect(0, 0, 640, 480));
        ASSERT_TRUE(s);
        EXPECT_GE(s->radius, f.radius) << f.apex;
        EXPECT_LE(s->radius, f.radius + 1.0) << f.apex;
    }
}

// Inside includes the edges and the rim themselves.
TEST(Sector, InsideIncludesTheEdgesAndTheRim) {
    const double d = std::sqrt(0.5);
    const orbelin_assess::Sector s{{0, 0}, {-d, d}, {d, d}, 5.0};
    for (const cv::Point2d p : {cv::Point2d(0, 5), cv::Point2d(-2, 2), cv::Point2d(2, 2), cv::Point2d(0, 1)})
        EXPECT_TRUE(insideSector(s, p)) << p;
    for (const cv::Point2d p : {cv::Point2d(0, 5.000001), cv::Point2d(-2.000001, 2), cv::Point2d(2.000001, 2),
                                cv::Point2d(0, -1)})
        EXPECT_FALSE(insideSector(s, p)) << p;
}

}  // namespace

// A row's stretch inside the fan is the pixels insideSector finds inside,
// one by one: fans of every tilt and opening (edges running up or level
// too), apexes at whole and fractional places within and beyond the row.
TEST(Sector, ARowsSpanIsItsPixelsInside) {
    cv::RNG rng(23);
    for (int trial = 0; trial < 4000; ++trial) {
        const auto direction = [&] {
            const double a = rng.uniform(-M_PI, M_PI);
            return trial % 5 == 0 ? cv::Point2d(std::cos(a), std::sin(a))
                                  : cv::Point2d(std::sin(a / 3), std::abs(std::cos(a / 3)));
        };
        orbelin_assess::Sector s{{rng.uniform(-300.0, 300.0), rng.uniform(-100.0, 200.0)}, direction(), direction(),
                                 rng.uniform(1.0, 400.0)};
        if (trial % 7 == 0) s.apex = cv::Point2d(std::round(s.apex.x), std::round(s.apex.y));
        if (trial % 11 == 0) s.leftEdge.y = 0.0;
        const int y = rng.uniform(-50, 300), x0 = rng.uniform(-400, 200), x1 = x0 + rng.uniform(-1, 500);
        const orbelin_assess::Span span = orbelin_assess::insideSpan(s, y, x0, x1);
        for (int x = x0; x <= x1; ++x)
            ASSERT_EQ(insideSector(s, cv::Point2d(x, y)), x >= span.first && x <= span.last)
                << "trial " << trial << " x " << x << " span " << span.first << ".." << span.last;
    }
}
