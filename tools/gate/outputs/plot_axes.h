#pragma once
// What the tool's plots share: value ranges, round ticks, text in the
// plots' font, and a panel whose axes map values to pixels.
#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

namespace orbelin_gate {

inline const cv::Scalar kPlotBackground(255, 255, 255);
inline const cv::Scalar kPlotAxis(60, 60, 60);
inline const cv::Scalar kPlotGrid(228, 228, 228);
constexpr double kPlotTitleScale = 0.55;

struct Range {
    double low, high;
    double span() const { return high - low; }
};

// A step of 1, 2 or 5 times a power of ten giving about five ticks.
double tickStep(double span);
// The tick values in the range.
std::vector<double> ticks(const Range& r, double step);
// The values' range with a margin; a unit band around a single value (or none).
Range padded(double low, double high);
std::string tickText(double v, double step);

void plotText(cv::Mat& image, const std::string& s, cv::Point at, const cv::Scalar& colour = kPlotAxis);
cv::Size plotTextSize(const std::string& s);

// A panel: its pixels, and the ranges of its horizontal and vertical axes.
struct PlotPanel {
    cv::Rect area;
    Range t, v;
    int x(double value) const;
    int y(double value) const;
};

// Grid lines and ticks of the vertical axis, its name inside the panel's
// top-left corner, and the panel's border.
void drawValueAxis(cv::Mat& image, const PlotPanel& p, const char* name);
// Ticks under the panel and the axis's name under them.
void drawHorizontalAxis(cv::Mat& image, const PlotPanel& p, const char* name);

}  // namespace orbelin_gate
