#pragma once
// Where an overlay's texts go, so that none is cut: the picture is the frame
// with a band below it, as wide as the frame or kMinPictureWidth, for the
// caption lines and the legend; labels over the frame are kept inside the
// picture. Every element drawn is recorded with its box.
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <functional>
#include <string>
#include <vector>

namespace orbelin_gate {

// Sizes are for a 480-row frame and grow with larger ones.
struct Style {
    double scale;
    int line(double thickness) const;
    double font() const;
    int px(double v) const;
};
Style styleFor(cv::Size frame);

struct OverlayElement {
    std::string what;  // "caption", "label", "legend", "scale bar", "gate", "apex", ...
    cv::Rect box;
};

// A line of the band: its text in one colour, wrapped to the band's width.
struct BandLine {
    std::string text;
    cv::Scalar colour;
};

struct LegendEntry {
    std::string text;
    std::function<void(cv::Mat&, cv::Point2d from, cv::Point2d to)> swatch;
};

class OverlayCanvas {
public:
    // The picture for `frame` (BGR) with room below it for `lines` and
    // `legend`.
    OverlayCanvas(const cv::Mat& frame, const std::vector<BandLine>& lines, const std::vector<LegendEntry>& legend);

    cv::Mat& picture() { return picture_; }
    // The frame's pixels within the picture: frame-space drawing goes here
    // and is cut at the frame's edge.
    cv::Mat frameArea() { return picture_(frame_); }
    const Style& style() const { return style_; }
    const std::vector<OverlayElement>& elements() const { return elements_; }
    cv::Rect frameBox() const { return frame_; }

    void record(const std::string& what, cv::Rect box);
    // The box a label's text takes with its backing, its text origin at `at`.
    cv::Rect labelBox(const std::string& text, cv::Point at) const;
    // Draws a label with a dark backing at `at` (frame coordinates), moved
    // as little as needed to lie wholly inside the picture.
    void label(const std::string& text, cv::Point at, const cv::Scalar& colour);
    // Draws the band's lines and the legend.
    void drawBand(const std::vector<BandLine>& lines, const std::vector<LegendEntry>& legend);

private:
    struct Placed {
        std::string text;
        cv::Scalar colour;
    };
    std::vector<Placed> wrapped(const std::vector<BandLine>& lines) const;
    std::vector<std::vector<size_t>> legendRows(const std::vector<LegendEntry>& legend) const;
    int rowHeight() const;
    int legendEntryWidth(const LegendEntry& e) const;

    Style style_;
    cv::Mat picture_;
    cv::Rect frame_;
    int bandWidth_ = 0;
    std::vector<OverlayElement> elements_;
};

// The least picture width, so that a small frame's caption stays readable.
constexpr int kMinPictureWidth = 480;

}  // namespace orbelin_gate
