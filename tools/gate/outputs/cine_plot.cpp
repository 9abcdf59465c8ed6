#include "gate/outputs/cine_plot.h"

#include "gate/common/text_format.h"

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
constexpr int kTicks = 5;     // about this many ticks on an axis
constexpr int kMaxTicks = 4 * kTicks;
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr double kFontScale = 0.45;
constexpr double kTitleScale = 0.55;
constexpr int kDot = 3;

const cv::Scalar kBackground(255, 255, 255);
const cv::Scalar kAxis(60, 60, 60);
const cv::Scalar kGrid(228, 228, 228);
const cv::Scalar kNotPlaced(200, 200, 200);
const cv::Scalar kRefused(170, 170, 255);
const cv::Scalar kError(220, 170, 220);
const cv::Scalar kSeries[kPanels] = {{200, 90, 20}, {40, 150, 40}, {20, 120, 230}};
const char* const kSeriesNames[kPanels] = {"gate x (mm)", "gate y (mm)", "score"};
constexpr int kScorePanel = 2;
// The score's range: 0 to the largest the library gives (1.07), rounded up,
// so that plots of several recordings compare at a glance.
constexpr double kScoreAxisHigh = 1.1;

struct Range {
    double low, high;
    double span() const { return high - low; }
};

// A step of 1, 2 or 5 times a power of ten giving about kTicks ticks.
double tickStep(double span) {
    const double rough = span / kTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) return m * power;
    return 10.0 * power;
}

// The tick values in the range. Counted rather than stepped: far from zero
// a step can be below the values' precision.
std::vector<double> ticks(const Range& r, double step) {
    std::vector<double> values;
    const double first = std::ceil(r.low / step) * step;
    for (int i = 0; i <= kMaxTicks; ++i) {
        const double v = first + i * step;
        if (v > r.high) break;
        values.push_back(v);
    }
    return values;
}

Range padded(double low, double high) {
    if (!(high > low)) {  // one value, or none: a unit band around it
        const double centre = std::isfinite(low) ? low : 0.0;
        return {centre - 0.5, centre + 0.5};
    }
    const double pad = 0.08 * (high - low);
    return {low - pad, high + pad};
}

std::string tickText(double v, double step) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
    return formatted("%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
}

void text(cv::Mat& image, const std::string& s, cv::Point at, const cv::Scalar& colour = kAxis) {
    cv::putText(image, s, at, kFont, kFontScale, colour, 1, cv::LINE_AA);
}

cv::Size textSize(const std::string& s) {
    int baseline = 0;
    return cv::getTextSize(s, kFont, kFontScale, 1, &baseline);
}

struct Frame {
    cv::Rect area;
    Range t, v;
    int x(double time) const {
        return area.x + static_cast<int>(std::lround((time - t.low) / t.span() * (area.width - 1)));
    }
    int y(double value) const {
        return area.y + area.height - 1 - static_cast<int>(std::lround((value - v.low) / v.span() * (area.height - 1)));
    }
};

void drawValueAxis(cv::Mat& image, const Frame& f, const char* name) {
    const double step = tickStep(f.v.span());
    for (const double v : ticks(f.v, step)) {
        const int y = f.y(v);
        cv::line(image, {f.area.x, y}, {f.area.br().x - 1, y}, kGrid, 1);
        const std::string s = tickText(v, step);
        text(image, s, {f.area.x - 8 - textSize(s).width, y + 5});
    }
    text(image, name, {f.area.x + 6, f.area.y + 16});
    cv::rectangle(image, f.area, kAxis, 1);
}

void drawTimeAxis(cv::Mat& image, const Frame& f, const char* name) {
    const double step = tickStep(f.t.span());
    for (const double t : ticks(f.t, step)) {
        const int x = f.x(t);
        cv::line(image, {x, f.area.br().y}, {x, f.area.br().y + 5}, kAxis, 1);
        const std::string s = tickText(t, step);
        text(image, s, {x - textSize(s).width / 2, f.area.br().y + 22});
    }
    text(image, name, {f.area.x + f.area.width / 2 - textSize(name).width / 2, f.area.br().y + 44});
}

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
        text(image, kSeriesNames[i], {x + 28, y});
        x += 28 + textSize(kSeriesNames[i]).width + 24;
    }
    const std::pair<Outcome, const char*> marks[] = {
        {Outcome::NotPlaced, "not placed"}, {Outcome::Refused, "refused"}, {Outcome::Error, "unreadable"}};
    for (const auto& [outcome, name] : marks) {
        const Outcome o = outcome;
        if (std::none_of(points.begin(), points.end(), [o](const FramePoint& p) { return p.outcome == o; })) continue;
        cv::rectangle(image, cv::Rect(x, y - 12, 14, 14), *markOf(o), cv::FILLED);
        text(image, name, {x + 20, y});
        x += 20 + textSize(name).width + 24;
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
    cv::Mat image(height, kWidth, CV_8UC3, kBackground);
    cv::putText(image, titleText(points, file), {kLeft, kTitleY}, kFont, kTitleScale, kAxis, 1, cv::LINE_AA);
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

    Frame f{};
    for (int panel = 0; panel < kPanels; ++panel) {
        double low = INFINITY, high = -INFINITY;
        for (const FramePoint& p : points)
            if (const auto v = series[panel](p); v && std::isfinite(*v)) {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }
        const Range values = panel == kScorePanel && !fitScore ? Range{0.0, kScoreAxisHigh} : padded(low, high);
        f = Frame{cv::Rect(kLeft, kTop + panel * (kPanelHeight + kGap), kWidth - kLeft - kRight, kPanelHeight), t,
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
    drawTimeAxis(image, f, timed ? "time (ms)" : "frame");
    return image;
}

}  // namespace orbelin_gate
