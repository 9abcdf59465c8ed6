#include "gate/outputs/overlay.h"

#include "gate/common/physical_units.h"
#include "gate/common/text_format.h"
#include "gate/common/structure_names.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace orbelin_gate {

namespace {

// Sizes are for a 480-row frame and grow with larger ones.
constexpr double kReferenceRows = 480.0;
constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr double kFontScale = 0.45;
constexpr int kLegendRow = 18;
constexpr int kLegendSwatch = 22;
constexpr int kMargin = 6;
constexpr double kBackingOpacity = 0.6;
constexpr double kBarGap = 14.0;      // distance between the gate's two bars
constexpr double kBarHalf = 11.0;     // half the length of one bar
constexpr double kBeamOvershoot = 45.0;
constexpr double kDashLength = 6.0;
// The legend's gate symbol: bar half-length as a share of a legend row.
constexpr double kLegendBarShare = 0.35;
// Room kept between the score label and an outline, and how many growing
// distances from the gate are tried for it.
constexpr double kLabelClearance = 3.0;
constexpr int kLabelTries = 4;
// Outline points far outside the frame are pulled in to keep drawing
// arithmetic in range; such an outline is wrong anyway.
constexpr int kDrawReach = 4;

const cv::Scalar kMarker(255, 255, 255);
const cv::Scalar kShadow(0, 0, 0);
const cv::Scalar kText(255, 255, 255);

struct Style {
    double scale;
    int line(double thickness) const { return std::max(1, static_cast<int>(std::lround(thickness * scale))); }
    double font() const { return kFontScale * scale; }
    int px(double v) const { return static_cast<int>(std::lround(v * scale)); }
};

void darken(cv::Mat& image, cv::Rect area) {
    area &= cv::Rect(0, 0, image.cols, image.rows);
    if (area.empty()) return;
    cv::Mat roi = image(area);
    roi.convertTo(roi, -1, 1.0 - kBackingOpacity);
}

void label(cv::Mat& image, const std::string& text, cv::Point at, const Style& st) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kFont, st.font(), st.line(1), &baseline);
    darken(image, cv::Rect(at.x - 3, at.y - size.height - 3, size.width + 6, size.height + baseline + 6));
    cv::putText(image, text, at, kFont, st.font(), kText, st.line(1), cv::LINE_AA);
}

std::vector<cv::Point> clampedOutline(const FrameStructures& s, size_t first, int32_t count, cv::Size frame) {
    const int reachX = kDrawReach * frame.width, reachY = kDrawReach * frame.height;
    std::vector<cv::Point> outline;
    for (size_t i = first; i < first + static_cast<size_t>(count); ++i)
        outline.emplace_back(std::clamp(s.points[i].x, -reachX, reachX),
                             std::clamp(s.points[i].y, -reachY, reachY));
    return outline;
}

void drawOutlines(cv::Mat& image, cv::Mat& occupied, const FrameStructures& s, const Style& st) {
    size_t first = 0;
    for (const SegmentRecord& r : s.records) {
        if (r.pointCount > 0) {
            const std::vector<std::vector<cv::Point>> outline{clampedOutline(s, first, r.pointCount, image.size())};
            cv::polylines(image, outline, true, structureColour(r.label), st.line(2), cv::LINE_AA);
            cv::polylines(occupied, outline, true, 255, st.line(2) + 2 * st.px(kLabelClearance));
        }
        first += static_cast<size_t>(std::max(r.pointCount, 0));
    }
}

void shadowedLine(cv::Mat& image, cv::Point2d a, cv::Point2d b, int thickness) {
    cv::line(image, a, b, kShadow, thickness + 2, cv::LINE_AA);
    cv::line(image, a, b, kMarker, thickness, cv::LINE_AA);
}

void dashedLine(cv::Mat& image, cv::Point2d from, cv::Point2d to, double dash, int thickness) {
    const double total = std::hypot(to.x - from.x, to.y - from.y);
    if (total <= 0.0) return;
    const cv::Point2d along = (to - from) / total;
    for (double t = 0.0; t < total; t += 2.0 * dash)
        cv::line(image, from + along * t, from + along * std::min(t + dash, total), kMarker, thickness,
                 cv::LINE_AA);
}

// The sample-gate symbol: two short parallel bars across the beam direction
// `along`, `gap` apart, bounding the sample volume, joined along the beam.
void gateSymbol(cv::Mat& image, cv::Point2d centre, cv::Point2d along, double gap, double half,
                const Style& st) {
    const cv::Point2d across(-along.y, along.x);
    for (const double side : {-gap / 2.0, gap / 2.0}) {
        const cv::Point2d bar = centre + along * side;
        shadowedLine(image, bar - across * half, bar + across * half, st.line(2.5));
    }
    shadowedLine(image, centre - along * (gap / 2.0), centre + along * (gap / 2.0), st.line(1));
}

// The sample-gate marker: the beam line, dashed, from the transducer at the
// top centre of the sector through the gate, and the gate symbol on it.
void drawGate(cv::Mat& image, cv::Mat& occupied, cv::Point gate, const Style& st) {
    const cv::Point2d apex(image.cols / 2.0, 0.0);
    const cv::Point2d g(gate);
    cv::Point2d along = g - apex;
    const double length = std::hypot(along.x, along.y);
    along = length > 0.0 ? along / length : cv::Point2d(0.0, 1.0);
    const cv::Point2d end = g + along * st.px(kBeamOvershoot);
    dashedLine(image, apex, end, st.px(kDashLength), st.line(1));
    cv::line(occupied, apex, end, 255, st.line(1) + 2 * st.px(kLabelClearance));
    gateSymbol(image, g, along, st.px(kBarGap), st.px(kBarHalf), st);
}

struct LegendEntry {
    std::string text;
    std::function<void(cv::Mat&, cv::Point2d from, cv::Point2d to)> swatch;
};

std::vector<LegendEntry> legendEntries(const FrameStructures& s, bool gateDrawn, const Style& st) {
    std::vector<int32_t> labels;
    for (const SegmentRecord& r : s.records)
        if (std::find(labels.begin(), labels.end(), r.label) == labels.end()) labels.push_back(r.label);
    std::vector<LegendEntry> entries;
    for (const int32_t l : labels)
        entries.push_back({std::to_string(l) + "  " + structureName(l), [l, &st](cv::Mat& m, cv::Point2d a, cv::Point2d b) {
                               cv::line(m, a, b, structureColour(l), st.line(4), cv::LINE_AA);
                           }});
    if (gateDrawn) {
        entries.push_back({"beam line through the gate", [&st](cv::Mat& m, cv::Point2d a, cv::Point2d b) {
                               dashedLine(m, a, b, st.px(kDashLength) / 2.0, st.line(1));
                           }});
        entries.push_back({"sample gate", [&st](cv::Mat& m, cv::Point2d a, cv::Point2d b) {
                               gateSymbol(m, (a + b) / 2.0, {1.0, 0.0}, (b.x - a.x) / 2.0,
                                          st.px(kLegendRow) * kLegendBarShare, st);
                           }});
    }
    return entries;
}

void drawLegend(cv::Mat& image, cv::Mat& occupied, const FrameStructures& s, bool gateDrawn,
                const Style& st) {
    const std::vector<LegendEntry> entries = legendEntries(s, gateDrawn, st);
    if (entries.empty()) return;
    int widest = 0;
    for (const LegendEntry& e : entries) {
        int baseline = 0;
        widest = std::max(widest, cv::getTextSize(e.text, kFont, st.font(), st.line(1), &baseline).width);
    }
    const int row = st.px(kLegendRow), swatch = st.px(kLegendSwatch), margin = st.px(kMargin);
    const cv::Rect box(0, 0, 3 * margin + swatch + widest, margin + row * static_cast<int>(entries.size()) + margin);
    darken(image, box);
    occupied(box & cv::Rect(0, 0, occupied.cols, occupied.rows)).setTo(255);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int y = margin + row * static_cast<int>(i) + row / 2;
        entries[i].swatch(image, cv::Point2d(margin, y), cv::Point2d(margin + swatch, y));
        cv::putText(image, entries[i].text, {2 * margin + swatch, y + row / 4}, kFont, st.font(), kText,
                    st.line(1), cv::LINE_AA);
    }
}

// Where the score label covers the fewest outline, legend and beam pixels:
// the nearest place clear of them, trying each side of the gate at growing
// distances from its symbol; the least covered place when none is clear.
cv::Point scoreLabelPlace(const cv::Mat& occupied, const std::string& text, cv::Point gate, const Style& st) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kFont, st.font(), st.line(1), &baseline);
    const cv::Rect frame(0, 0, occupied.cols, occupied.rows);
    // Offsets of the label's text origin for a gap `d` on each side.
    const auto sides = [&size](int d) {
        const int w = size.width, h = size.height;
        return std::array<cv::Point, 8>{{
            {d, h / 2}, {-d - w, h / 2}, {-w / 2, -d}, {-w / 2, d + h},
            {d, -d}, {-d - w, -d}, {d, d + h}, {-d - w, d + h},
        }};
    };
    cv::Point best = gate + sides(st.px(kBarHalf + 8.0))[0];
    int fewest = std::numeric_limits<int>::max();
    for (int step = 1; step <= kLabelTries && fewest > 0; ++step) {
        for (const cv::Point& offset : sides(st.px(kBarHalf + 8.0) * step)) {
            const cv::Point at = gate + offset;
            const cv::Rect area(at.x - 3, at.y - size.height - 3, size.width + 6, size.height + baseline + 6);
            // Outside the frame counts as covered, so a label stays in view.
            const cv::Rect inside = area & frame;
            const int covered =
                (inside.empty() ? 0 : cv::countNonZero(occupied(inside))) + area.area() - inside.area();
            if (covered < fewest) {
                fewest = covered;
                best = at;
            }
            if (fewest == 0) break;
        }
    }
    return best;
}

std::string millimetres(int32_t pixels, double spacing) {
    return formatted("%.2f", physicalMillimetres(pixels, spacing));
}

// The method and the way that placed the gate, as the explanation names them.
std::string methodAndWay(const Answer& a) {
    if (!a.explanation) return "";
    const orbelin::Trace& t = a.explanation->trace;
    if (t.method == "none") return "no method";
    return "method " + t.method + (t.way.empty() ? "" : ", " + t.way);
}

std::string caption(const Answer& a, const FrameStructures& s) {
    const GateResult& r = a.result;
    const GatePlacement& p = r.placement;
    const std::string how = methodAndWay(a);
    const std::string reason = a.explanation ? a.explanation->reason : "";
    if (!r.placed) {
        if (!r.accepted) return "refused: " + reason;
        return how + ": no gate position found" + (reason.empty() ? "" : " (" + reason + ")");
    }
    std::string text = how + ": gate (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") px = (" +
                       millimetres(p.x, s.pixelSpacing) + ", " + millimetres(p.y, s.pixelSpacing) + ") mm";
    if (r.scored) return text + ", score " + formatted("%.3f", static_cast<double>(p.score));
    return text + (r.accepted ? ", not scored" : ", not scored: " + reason);
}

}  // namespace

cv::Mat drawOverlay(const cv::Mat& frame, const FrameStructures& s, const Answer& a) {
    const GateResult& r = a.result;
    cv::Mat image;
    if (frame.channels() == 4)
        cv::cvtColor(frame, image, cv::COLOR_BGRA2BGR);
    else
        image = frame.clone();
    const Style st{std::max(1.0, image.rows / kReferenceRows)};

    // What the score label should not cover.
    cv::Mat occupied = cv::Mat::zeros(image.size(), CV_8UC1);
    const cv::Point gate(r.placement.x, r.placement.y);
    const bool gateInFrame = r.placed && cv::Rect(0, 0, image.cols, image.rows).contains(gate);
    drawOutlines(image, occupied, s, st);
    drawLegend(image, occupied, s, gateInFrame, st);
    if (gateInFrame) {
        drawGate(image, occupied, gate, st);
        if (r.scored) {
            const std::string score = formatted("%.3f", static_cast<double>(r.placement.score));
            label(image, score, scoreLabelPlace(occupied, score, gate, st), st);
        }
    }
    std::string text = caption(a, s);
    if (r.placed && !gateInFrame) text += " (outside the frame)";
    label(image, text, {st.px(kMargin), image.rows - st.px(kMargin)}, st);
    return image;
}

}  // namespace orbelin_gate
