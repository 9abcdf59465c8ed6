// The overlay's layout: the frame kept as it is above a band wide enough for
// the caption, every text inside the picture, the band's lines and legend
// entries apart from each other.
#include "gate/outputs/overlay_layout.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <set>
#include <string>
#include <vector>

namespace orbelin_gate {
namespace {

std::vector<cv::Rect> boxesOf(const OverlayCanvas& canvas, const std::string& what) {
    std::vector<cv::Rect> boxes;
    for (const OverlayElement& e : canvas.elements())
        if (e.what == what) boxes.push_back(e.box);
    return boxes;
}

// Two boxes of one row (`sameRow`), or of any rows, that share a pixel.
bool anyOverlap(const std::vector<cv::Rect>& boxes, bool sameRow = false) {
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if ((!sameRow || boxes[i].y == boxes[j].y) && (boxes[i] & boxes[j]).area() > 0) return true;
    return false;
}

std::vector<int> ys(const std::vector<cv::Rect>& boxes) {
    std::vector<int> out;
    for (const cv::Rect& b : boxes) out.push_back(b.y);
    return out;
}

TEST(OverlayLayout, EveryTextInsideThePictureAndApart) {
    // A small frame and a large one: the band is as wide as the larger of
    // the frame and the least width, and sizes grow with the frame.
    for (const cv::Size size : {cv::Size(120, 90), cv::Size(1920, 1080)}) {
        SCOPED_TRACE(size);
        cv::Mat frame(size, CV_8UC3);
        cv::randu(frame, 0, 256);
        const std::vector<BandLine> lines = {
            {"method A, outflow-tract way: gate at (340, 236), 105.4 mm across and 73.2 mm down, score 0.866",
             cv::Scalar(255, 255, 255)},
            {"", cv::Scalar(255, 255, 255)},
            {"warning: " + std::string(200, 'w'), cv::Scalar(0, 0, 255)},
        };
        std::vector<LegendEntry> legend;
        for (const char* name : {"septum", "outflow tract", "aortic sinus wall", "anterior mitral leaflet",
                                 "sector", "beam", "sample volume", "scale bar 1 cm"})
            legend.push_back({name, [](cv::Mat& m, cv::Point2d a, cv::Point2d b) {
                                  cv::line(m, a, b, cv::Scalar(0, 255, 0), 4);
                              }});
        OverlayCanvas canvas(frame, lines, legend);
        const cv::Rect picture(0, 0, canvas.picture().cols, canvas.picture().rows);
        EXPECT_EQ(canvas.frameBox(), cv::Rect(cv::Point(0, 0), size));
        EXPECT_EQ(picture.width, std::max(size.width, canvas.style().px(kMinPictureWidth)));
        EXPECT_EQ(cv::norm(canvas.frameArea(), frame, cv::NORM_INF), 0.0);

        // Labels asked for off every corner of the frame.
        for (const cv::Point at : {cv::Point(-40, -40), cv::Point(size.width + 40, -5),
                                   cv::Point(-5, size.height + 40), cv::Point(size.width, size.height)})
            canvas.label("apex 7.48 cm", at, cv::Scalar(255, 255, 0));
        canvas.drawBand(lines, legend);

        const std::vector<cv::Rect> captions = boxesOf(canvas, "caption"), entries = boxesOf(canvas, "legend");
        EXPECT_GE(captions.size(), 4u);  // the long lines wrapped, the empty one keeps its row undrawn
        EXPECT_EQ(entries.size(), legend.size());
        EXPECT_FALSE(anyOverlap(captions));
        // A legend entry's box reaches past its row by its swatch's stroke,
        // into the next row's; along a row the entries stand apart.
        EXPECT_FALSE(anyOverlap(entries, true));
        const std::vector<int> rows = ys(entries);
        EXPECT_GT(std::set<int>(rows.begin(), rows.end()).size(), 1u);  // the legend wrapped
        for (const OverlayElement& e : canvas.elements()) {
            SCOPED_TRACE(e.what);
            EXPECT_EQ(e.box & picture, e.box) << e.box;
            // Labels that fit over the frame stay there; the band's texts stay below it.
            if (e.what == "label" && canvas.labelBox("apex 7.48 cm", {0, 0}).width <= size.width) {
                EXPECT_EQ(e.box & canvas.frameBox(), e.box) << e.box;
            }
            if (e.what != "label") {
                EXPECT_GE(e.box.y, size.height) << e.box;
            }
        }
    }
}

// Drawing scales with the frame's height from 480 rows, never below the
// size at 480: a small frame's text stays legible.
TEST(OverlayLayout, StyleScalesWithTheFrameButNotBelowOne) {
    EXPECT_EQ(styleFor({320, 240}).scale, 1.0);
    EXPECT_EQ(styleFor({640, 480}).scale, 1.0);
    EXPECT_EQ(styleFor({1280, 960}).scale, 2.0);
}

}  // namespace
}  // namespace orbelin_gate
