#include "gate/outputs/plot_axes.h"

#include "gate/common/text_format.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace orbelin_gate {

namespace {

constexpr int kTicks = 5;  // about this many ticks on an axis
constexpr int kMaxTicks = 4 * kTicks;
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr double kFontScale = 0.45;

}  // namespace

double tickStep(double span) {
    const double rough = span / kTicks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) return m * power;
    return 10.0 * power;
}

// Counted rather than stepped: far from zero a step can be below the values' precision.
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

void plotText(cv::Mat& image, const std::string& s, cv::Point at, const cv::Scalar& colour) {
    cv::putText(image, s, at, kFont, kFontScale, colour, 1, cv::LINE_AA);
}

cv::Size plotTextSize(const std::string& s) {
    int baseline = 0;
    return cv::getTextSize(s, kFont, kFontScale, 1, &baseline);
}

int PlotPanel::x(double value) const {
    return area.x + static_cast<int>(std::lround((value - t.low) / t.span() * (area.width - 1)));
}

int PlotPanel::y(double value) const {
    return area.y + area.height - 1 - static_cast<int>(std::lround((value - v.low) / v.span() * (area.height - 1)));
}

void drawValueAxis(cv::Mat& image, const PlotPanel& p, const char* name) {
    const double step = tickStep(p.v.span());
    for (const double v : ticks(p.v, step)) {
        const int y = p.y(v);
        cv::line(image, {p.area.x, y}, {p.area.br().x - 1, y}, kPlotGrid, 1);
        const std::string s = tickText(v, step);
        plotText(image, s, {p.area.x - 8 - plotTextSize(s).width, y + 5});
    }
    plotText(image, name, {p.area.x + 6, p.area.y + 16});
    cv::rectangle(image, p.area, kPlotAxis, 1);
}

void drawHorizontalAxis(cv::Mat& image, const PlotPanel& p, const char* name) {
    const double step = tickStep(p.t.span());
    for (const double t : ticks(p.t, step)) {
        const int x = p.x(t);
        cv::line(image, {x, p.area.br().y}, {x, p.area.br().y + 5}, kPlotAxis, 1);
        const std::string s = tickText(t, step);
        plotText(image, s, {x - plotTextSize(s).width / 2, p.area.br().y + 22});
    }
    plotText(image, name, {p.area.x + p.area.width / 2 - plotTextSize(name).width / 2, p.area.br().y + 44});
}

}  // namespace orbelin_gate
