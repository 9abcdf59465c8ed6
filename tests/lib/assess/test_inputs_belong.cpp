// Whether the frame and the outlines belong together: the rules' edges on
// small fixtures (grey values, sizes, the sector) and the label checks.
#include "assess/outline_image.h"
#include "assess/structure_set.h"
#include "orbelin_assess.h"
#include "support/call.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

using namespace orbelin_assess;
using orbelin_test::corners;

constexpr double kSpacing = 0.05;  // cm per pixel: 0.25 mm^2 a pixel, a 6-pixel surround

// A 200x200 frame of grey 40 with, for each outline, its rectangle painted
// `inside` grey levels.
struct Scene {
    cv::Mat grey = cv::Mat(200, 200, CV_8UC1, cv::Scalar(40));
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;

    Scene& add(int32_t label, std::vector<cv::Point> outline, int inside = -1) {
        if (inside >= 0 && outline.size() == 4)
            cv::rectangle(grey, outline[0], outline[2], cv::Scalar(inside), cv::FILLED);
        SegmentRecord r{};
        r.label = label;
        r.pointCount = static_cast<int32_t>(outline.size());
        records.push_back(r);
        for (const cv::Point& p : outline) points.push_back({p.x, p.y});
        return *this;
    }

    std::string codes(const SectorFinding& sector) const {
        const orbelin::Structures s = orbelin::buildStructures(records, points.data());
        std::string out;
        for (const Warning& w : outlineImageWarnings(grey, sector, s, kSpacing, true))
            out += (out.empty() ? "" : " ") + w.code;
        return out;
    }
};

// A fan over the whole frame, so that only the rule under test speaks.
SectorFinding wholeFrame() {
    SectorFinding f;
    f.fan = Sector{{100.0, -400.0}, {-0.6, 0.8}, {0.6, 0.8}, 1000.0};
    return f;
}

TEST(InputsBelong, GreyValuesMustFollowTheOutlines) {
    const auto septum = corners(20, 20, 60, 60), tract = corners(100, 100, 140, 140);
    const struct {
        const char* what;
        int septumGrey, tractGrey;  // painted inside each outline on grey 40
        const char* codes;
    } cases[] = {
        {"tissue brighter, blood darker by 10", 50, 30, ""},
        {"both a level short", 49, 31, "outlines_off_image"},
        {"one of two short: not more than half", 49, 30, ""},
        {"the wrong way round", 30, 50, "outlines_off_image"},
        {"a flat frame", 40, 40, "outlines_off_image"},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.add(orbelin::kBasalSeptum, septum, c.septumGrey).add(orbelin::kOutflowTract, tract, c.tractGrey);
        EXPECT_EQ(scene.codes(wholeFrame()), c.codes) << c.what;
    }
    // The aortic root and the mitral valve hold tissue and blood: never judged.
    Scene mixed;
    mixed.add(orbelin::kAorticSinusWall, septum, 40).add(orbelin::kMitralValve, tract, 40);
    EXPECT_EQ(mixed.codes(wholeFrame()), "");
}

// Outlines moved off the structures painted under them: at 0.5 mm a pixel
// the search's 1 mm grid is 2 pixels, its 25 mm reach 50.
TEST(InputsBelong, OutlinesMovedOffTheirStructures) {
    const struct {
        const char* what;
        cv::Point move;  // pixels
        bool tractToo;   // a second outline to fit with
        const char* codes;
    } cases[] = {
        {"in place", {0, 0}, true, ""},
        {"moved 2 mm: within the outlines' own error", {4, 0}, true, ""},
        {"moved 5 mm", {10, 0}, true, "outlines_shifted"},
        {"moved 5 mm down, to the frame's edge", {0, 10}, true, "outlines_shifted"},
        // The tract still looks darker than its surround, which the septum now brightens.
        {"moved 15 mm, the grey-value rule passing one of two", {-30, -30}, true, "outlines_shifted"},
        {"moved 30 mm: beyond the search", {60, 0}, true, "outlines_off_image"},
        {"one outline alone", {10, 0}, false, ""},
    };
    for (const auto& c : cases) {
        Scene scene;
        const cv::Point m = c.move;
        // Painted where they belong, then outlined where moved to.
        cv::rectangle(scene.grey, cv::Point(40, 60), cv::Point(70, 160), cv::Scalar(120), cv::FILLED);
        cv::rectangle(scene.grey, cv::Point(100, 150), cv::Point(140, 189), cv::Scalar(5), cv::FILLED);
        scene.add(orbelin::kBasalSeptum, corners(40 + m.x, 60 + m.y, 70 + m.x, 160 + m.y));
        if (c.tractToo) scene.add(orbelin::kOutflowTract, corners(100 + m.x, 150 + m.y, 140 + m.x, 189 + m.y));
        EXPECT_EQ(scene.codes(wholeFrame()), c.codes) << c.what;
    }
}

TEST(InputsBelong, OutlinesTooSmallToBeStructures) {
    // 10 mm^2 at 0.25 mm^2 a pixel: 40 pixels; a 5x8 rectangle (its edges
    // included) has 40, a 5x7 one 35.
    const struct {
        std::vector<cv::Point> outline;
        const char* message;  // nullptr: no warning
    } cases[] = {
        {corners(50, 50, 54, 57), nullptr},
        {corners(50, 50, 54, 56), "outline of label 3 (8.8 mm^2) is"},
        {{{50, 50}}, "label 3 (1 point)"},
        {{{50, 50}, {90, 90}}, "label 3 (2 points)"},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.add(orbelin::kOutflowTract, c.outline, 20);
        const orbelin::Structures s = orbelin::buildStructures(scene.records, scene.points.data());
        const auto warnings = outlineImageWarnings(scene.grey, wholeFrame(), s, kSpacing, true);
        std::string found;
        for (const Warning& w : warnings)
            if (w.code == "outline_too_small") found = w.message;
        if (!c.message) {
            EXPECT_EQ(found, "") << c.outline.size();
            continue;
        }
        EXPECT_NE(found.find(c.message), std::string::npos) << found;
    }
}

TEST(InputsBelong, OutlinesOutsideTheSector) {
    // A fan whose left edge runs down column 100: the left half is outside.
    SectorFinding right;
    right.fan = Sector{{100.0, -1.0}, {0.0, 1.0}, {0.99995, 0.01}, 1000.0};
    const struct {
        int x0;
        const char* codes;
    } cases[] = {
        {110, ""},
        {70, ""},  // 30 of 61 columns outside
        {69, "outlines_outside_sector"},
        {10, "outlines_outside_sector"},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.add(orbelin::kBasalSeptum, corners(c.x0, 20, c.x0 + 60, 60), 200);
        EXPECT_EQ(scene.codes(right), c.codes) << c.x0;
    }
    // Without a fan, the DICOM region stands for it; with neither, the frame
    // has no sector to be outside of.
    SectorFinding region;
    region.region = cv::Rect(100, 0, 100, 200);
    Scene left;
    left.add(orbelin::kBasalSeptum, corners(10, 20, 70, 60), 200);
    EXPECT_EQ(left.codes(region), "no_sector_found outlines_outside_sector");
    EXPECT_EQ(left.codes(SectorFinding{}), "no_sector_found");
}

TEST(InputsBelong, OutlinesLeavingTheFrameOrOfNoStructureAreNotMeasured) {
    Scene scene;
    scene.add(orbelin::kBasalSeptum, corners(150, 150, 260, 190)).add(42, {{5, 5}}).add(orbelin::kOutflowTract,
                                                                                      corners(20, 20, 60, 60), 40);
    // Only the tract is judged, and it does not follow: 1 of 1.
    EXPECT_EQ(scene.codes(wholeFrame()), "outlines_off_image");
}

TEST(InputsBelong, LabelsNumberedFromZero) {
    const struct {
        std::vector<int32_t> labels;
        const char* asIds;  // nullptr: no warning
    } cases[] = {
        {{0, 2, 3}, "1, 3 and 4"},
        {{2, 0, 5, 8}, "1, 3, 6 and 9"},
        {{1, 3, 4}, nullptr},
        {{0, 3, 9}, nullptr},  // 9 is an id: not numbered from 0
        {{0, -1}, nullptr},
    };
    for (const auto& c : cases) {
        const auto w = shiftedLabelsCheck(c.labels);
        ASSERT_EQ(w.has_value(), c.asIds != nullptr) << c.labels.size();
        if (w) {
            EXPECT_NE(w->message.find(std::string("would be ") + c.asIds + "."), std::string::npos) << w->message;
        }
    }
}

TEST(InputsBelong, StructuresOfAnotherView) {
    const struct {
        const char* method;
        std::vector<int32_t> labels;
        const char* named;  // nullptr: no warning
    } cases[] = {
        {"A", {1, 3, 4}, nullptr},
        {"A", {1, 2, 4, 9}, nullptr},
        {"A", {1, 2, 3, 4, 5, 8, 9}, nullptr},
        {"A", {1, 3, 4, 7}, "Label 7 is not a structure of the apical five-chamber view method A serves"},
        {"B", {3, 4, 6}, nullptr},
        {"B", {2, 3, 4, 6, 8, 9}, nullptr},
        {"B", {1, 3, 4, 5, 6, 7}, "Labels 1, 5 and 7 are not structures of the apical long-axis view method B"},
        {"B", {3, 4, 6, 42}, nullptr},  // no structure id: label_ids_unknown says so
        {"none", {5, 7, 8}, nullptr},
    };
    for (const auto& c : cases) {
        const auto w = unrelatedStructuresCheck(c.method, c.labels);
        ASSERT_EQ(w.has_value(), c.named != nullptr) << c.method << c.labels.size();
        if (w) {
            EXPECT_EQ(w->message.rfind(c.named, 0), 0u) << w->message;
        }
    }
}

// Every message fits the C interface's text, whole, at its longest.
TEST(InputsBelong, MessagesFitTheResult) {
    const std::vector<int32_t> many{1, 2, 5, 6, 7, 8, 1, 2, 5};
    const std::vector<std::string> small(9, "9 (9.9 mm^2)");
    for (const Warning& w : {noSectorWarning(true), outlinesOutsideSectorWarning(1.0),
                             outlinesOffImageWarning(many, 9, kLeastContrast),
                             outlineTooSmallWarning(small, kLeastOutlinePoints, kLeastStructureAreaMm2),
                             shiftedLabelsWarning({1, 2, 3, 4, 5, 6, 7, 8, 9}),
                             outlinesShiftedWarning(-25.0, -25.0, -255.0, 255.0),
                             valveDistanceWarning(-99999.9, 5.0, 10.0, 3.5),
                             valveDistanceWarning(99999.9, 5.0, 10.0, 3.5),
                             unrelatedStructuresWarning({1, 5, 7}, "B", "apical long-axis", {2, 3, 4, 6, 8, 9})}) {
        EXPECT_LT(w.message.size(), std::size_t{ORBELIN_ASSESS_TEXT_SIZE}) << w.message;
        EXPECT_LT(w.code.size(), std::size_t{ORBELIN_ASSESS_CODE_SIZE});
    }
}

}  // namespace
