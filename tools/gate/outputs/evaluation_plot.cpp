#include "gate/outputs/evaluation_plot.h"

#include "gate/outputs/evaluation_report.h"
#include "gate/outputs/plot_axes.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace orbelin_gate {

namespace {

constexpr int kHeight = 560;
constexpr int kTop = 76;  // room for the title and the legend
constexpr int kTitleY = 22;
constexpr int kLegendY = 54;
constexpr int kBottom = 56;  // room for the horizontal axis
constexpr int kLeft = 70;
constexpr int kErrorWidth = 640;
constexpr int kGap = 90;
constexpr int kRight = 24;
constexpr int kSide = kHeight - kTop - kBottom;  // the scatter is square, so its rings are round
constexpr int kWidth = kLeft + kErrorWidth + kGap + kSide + kRight;
constexpr int kDot = 3;
// The scatter shows at least this far around the reference, in mm.
constexpr double kLeastReachMm = 6.0;

const cv::Scalar kGate(200, 90, 20);
const cv::Scalar kFailure(170, 170, 255);
const cv::Scalar kNotCompared(215, 215, 215);
const cv::Scalar kRing(120, 190, 120);
const cv::Scalar kReference(20, 20, 200);

enum class Mark { Dot, Band, Cross };

void legendItem(cv::Mat& image, int& x, const cv::Scalar& colour, const char* name, Mark mark) {
    const cv::Point centre(x + 7, kLegendY - 5);
    if (mark == Mark::Band) cv::rectangle(image, cv::Rect(x, kLegendY - 12, 14, 14), colour, cv::FILLED);
    else if (mark == Mark::Cross) cv::drawMarker(image, centre, colour, cv::MARKER_CROSS, 12, 2);
    else cv::circle(image, centre, kDot + 1, colour, cv::FILLED, cv::LINE_AA);
    plotText(image, name, {x + 20, kLegendY});
    x += 20 + plotTextSize(name).width + 24;
}

void drawErrors(cv::Mat& image, const std::vector<FrameEvaluation>& frames) {
    double high = 0;
    for (const FrameEvaluation& e : frames)
        if (e.comparison) high = std::max(high, e.comparison->distanceMm);
    const double count = static_cast<double>(std::max<size_t>(frames.size(), 1));
    const PlotPanel p{cv::Rect(kLeft, kTop, kErrorWidth, kSide), {0.5, count + 0.5}, {0.0, std::max(1.0, high * 1.1)}};
    const int half = std::max(1, static_cast<int>(std::lround(0.4 / p.t.span() * p.area.width)));
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameEvaluation& e = frames[i];
        if (e.comparison) continue;
        const cv::Scalar& band = e.reference.at ? kFailure : kNotCompared;
        cv::rectangle(image, cv::Rect(p.x(static_cast<double>(i + 1)) - half, p.area.y, 2 * half, p.area.height) & p.area,
                      band, cv::FILLED);
    }
    drawValueAxis(image, p, "error (mm)");
    for (size_t i = 0; i < frames.size(); ++i)
        if (const auto& c = frames[i].comparison)
            cv::circle(image, {p.x(static_cast<double>(i + 1)), p.y(c->distanceMm)}, kDot, kGate, cv::FILLED,
                       cv::LINE_AA);
    drawHorizontalAxis(image, p, "frame, in run order");
}

void drawScatter(cv::Mat& image, const std::vector<FrameEvaluation>& frames) {
    double reach = kLeastReachMm;
    for (const FrameEvaluation& e : frames)
        if (e.comparison && e.comparison->alongMm)
            reach = std::max({reach, 1.1 * std::fabs(*e.comparison->alongMm), 1.1 * std::fabs(*e.comparison->acrossMm)});
    const PlotPanel p{cv::Rect(kLeft + kErrorWidth + kGap, kTop, kSide, kSide), {-reach, reach}, {-reach, reach}};
    drawValueAxis(image, p, "along the beam (mm, + deeper)");
    const cv::Point centre(p.x(0.0), p.y(0.0));
    for (double ring : kWithinMm) {
        const int radius = static_cast<int>(std::lround(ring / p.t.span() * (p.area.width - 1)));
        cv::circle(image, centre, radius, kRing, 1, cv::LINE_AA);
    }
    cv::drawMarker(image, centre, kReference, cv::MARKER_CROSS, 14, 2);
    for (const FrameEvaluation& e : frames)
        if (e.comparison && e.comparison->alongMm)
            cv::circle(image, {p.x(*e.comparison->acrossMm), p.y(*e.comparison->alongMm)}, kDot, kGate, cv::FILLED,
                       cv::LINE_AA);
    drawHorizontalAxis(image, p, "across the beam (mm, + right)");
}

}  // namespace

cv::Mat drawEvaluationPlot(const std::vector<FrameEvaluation>& frames, const std::string& title) {
    cv::Mat image(kHeight, kWidth, CV_8UC3, kPlotBackground);
    cv::putText(image, title, {kLeft, kTitleY}, cv::FONT_HERSHEY_SIMPLEX, kPlotTitleScale, kPlotAxis, 1, cv::LINE_AA);
    int x = kLeft;
    legendItem(image, x, kGate, "gate", Mark::Dot);
    legendItem(image, x, kFailure, "no gate (a failure)", Mark::Band);
    legendItem(image, x, kNotCompared, "no reference", Mark::Band);
    legendItem(image, x, kReference, "sonographer's gate, rings at 2, 3 and 5 mm", Mark::Cross);
    drawErrors(image, frames);
    drawScatter(image, frames);
    return image;
}

}  // namespace orbelin_gate
