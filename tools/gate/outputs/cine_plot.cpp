#include "gate/outputs/cine_plot.h"

#include "gate/common/text_format.h"
#include "gate/outputs/plot_axes.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace orbelin_gate {

namespace {

constexpr int kWidth = 1200;
constexpr int kPanelHeight = 220;
constexpr int kPanels = 3;
constexpr int kTop = 76;      // room for the title and the legend
constexpr int kTitleY = 22;
constexpr int kLegendY = 54;
constexpr int kBottom = 56;   // room for the time axis
constexpr int kLeft = 90;     // room for the value ticks
constexpr int kRight = 24;
constexpr int kGap = 18;      // between panels
constexpr int kDot = 3;

const cv::Scalar kNotPlaced(200, 200, 200);
const cv::Scalar kRefused(170, 170, 255);
const cv::Scalar kError(220, 170, 220);
const cv::Scalar kSeries[kPanels] = {{200, 90, 20}, {40, 150, 40}, {20, 120, 230}};
const char* const kSeriesNames[kPanels] = {"gate x (mm)", "gate y (mm)", "score"};
constexpr int kScorePanel = 2;
// The score's range: 0 to the largest the library gives (1.07), rounded up,
// so that plots of several recordings compare at a glance.
constexpr double kScoreAxisHigh = 1.1;

const cv::Scalar* markOf(Outcome o) {
    switch (o) {
        case Outcome::NotPlaced: return &kNotPlaced;
        case Outcome::Refused: return &kRefused;
        case Outcome::Error: return &kError;
        case Outcome::Placed: return nullptr;
    }
    return nullptr;
}

// The series, and the marks of the outcomes that occur.
void drawLegend(cv::Mat& image, const std::vector<FramePoint>& points) {
    int x = kLeft;
    const int y = kLegendY;
    for (int i = 0; i < kPanels; ++i) {
        cv::line(image, {x, y - 4}, {x + 22, y - 4}, kSeries[i], 2, cv::LINE_AA);
        plotText(image, kSeriesNames[i], {x + 28, y});
        x += 28 + plotTextSize(kSeriesNames[i]).width + 24;
    }
    const std::pair<Outcome, const char*> marks[] = {
        {Outcome::NotPlaced, "not placed"}, {Outcome::Refused, "refused"}, {Outcome::Error, "unreadable"}};
    for (const auto& [outcome, name] : marks) {
        const Outcome o = outcome;
        if (std::none_of(points.begin(), points.end(), [o](const FramePoint& p) { return p.outcome == o; })) continue;
        cv::rectangle(image, cv::Rect(x, y - 12, 14, 14), *markOf(o), cv::FILLED);
        plotText(image, name, {x + 20, y});
        x += 20 + plotTextSize(name).width + 24;
    }
}

// The recording, its pixel size and where that came from: one size, or
// the range when frames differ.
std::string titleText(const std::vector<FramePoint>& points, const std::string& file) {
    double low = INFINITY, high = -INFINITY;
    std::vector<std::string> sources;
    for (const FramePoint& p : points) {
        if (!p.pixelSpacingCm) continue;
        low = std::min(low, *p.pixelSpacingCm);
        high = std::max(high, *p.pixelSpacingCm);
        if (std::find(sources.begin(), sources.end(), p.spacingSource) == sources.end())
            sources.push_back(p.spacingSource);
    }
    if (sources.empty()) return file + "  -  no pixel size";
    std::string size = low == high ? formatted("%g cm per pixel", low) : formatted("%g to %g cm per pixel", low, high);
    std::string from;
    for (const std::string& s : sources) from += (from.empty() ? "" : ", ") + s;
    return file + "  -  " + size + " (from: " + from + ")";
}

}  // namespace

cv::Mat drawCinePlot(const std::vector<FramePoint>& points, const std::string& file, bool fitScore) {
    const int height = kTop + kPanels * kPanelHeight + (kPanels - 1) * kGap + kBottom;
    cv::Mat image(height, kWidth, CV_8UC3, kPlotBackground);
    cv::putText(image, titleText(points, file), {kLeft, kTitleY}, cv::FONT_HERSHEY_SIMPLEX, kPlotTitleScale, kPlotAxis, 1,
                cv::LINE_AA);
    drawLegend(image, points);
    if (points.empty()) return image;

    const bool timed = std::all_of(points.begin(), points.end(), [](const FramePoint& p) { return p.timeMs.has_value(); });
    const auto timeOf = [&](const FramePoint& p) { return timed ? *p.timeMs : static_cast<double>(p.number); };
    double first = timeOf(points.front()), last = timeOf(points.back());
    double pitch = points.size() > 1 ? (last - first) / static_cast<double>(points.size() - 1) : 1.0;
    if (!(pitch > 0) || !std::isfinite(pitch)) pitch = 1.0;  // frames all at one time
    // Half a frame either side, so that the first and last marks show whole.
    const Range t{first - 0.5 * pitch, last + 0.5 * pitch};

    const std::function<std::optional<double>(const FramePoint&)> series[kPanels] = {
        [](const FramePoint& p) { return p.outcome == Outcome::Placed ? p.xMm : std::nullopt; },
        [](const FramePoint& p) { return p.outcome == Outcome::Placed ? p.yMm : std::nullopt; },
        [](const FramePoint& p) {
            return p.outcome == Outcome::Placed && p.score ? std::optional<double>(*p.score) : std::nullopt;
        },
    };

    PlotPanel f{};
    for (int panel = 0; panel < kPanels; ++panel) {
        double low = INFINITY, high = -INFINITY;
        for (const FramePoint& p : points)
            if (const auto v = series[panel](p); v && std::isfinite(*v)) {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }
        const Range values = panel == kScorePanel && !fitScore ? Range{0.0, kScoreAxisHigh} : padded(low, high);
        f = PlotPanel{cv::Rect(kLeft, kTop + panel * (kPanelHeight + kGap), kWidth - kLeft - kRight, kPanelHeight), t,
                  values};
        const int half = std::max(2, static_cast<int>(std::lround(0.4 * pitch / t.span() * f.area.width)));
        for (const FramePoint& p : points)
            if (const cv::Scalar* mark = markOf(p.outcome))
                cv::rectangle(image, cv::Rect(f.x(timeOf(p)) - half, f.area.y, 2 * half, f.area.height) & f.area,
                              *mark, cv::FILLED);
        drawValueAxis(image, f, kSeriesNames[panel]);
        std::optional<cv::Point> previous;
        for (const FramePoint& p : points) {
            const auto v = series[panel](p);
            if (!v || !std::isfinite(*v)) {
                previous.reset();  // a gap in the gate is drawn as one
                continue;
            }
            const cv::Point at(f.x(timeOf(p)), f.y(*v));
            if (previous) cv::line(image, *previous, at, kSeries[panel], 2, cv::LINE_AA);
            cv::circle(image, at, kDot, kSeries[panel], cv::FILLED, cv::LINE_AA);
            previous = at;
        }
    }
    drawHorizontalAxis(image, f, timed ? "time (ms)" : "frame");
    return image;
}

}  // namespace orbelin_gate
