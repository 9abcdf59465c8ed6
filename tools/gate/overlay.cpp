/*
 * Draws a frame's structures and gate result onto a copy of the image. drawOverlay paints from
 * back to front: outlines, legend, gate marker with its score, and last the status line, so later
 * parts cover earlier ones. One Style, made from the image height, is passed to the helpers so
 * that lines, text and distances grow together. The gate marker is drawn only when the gate lies
 * inside the frame, while the status line is written in each case. writeOverlay is a separate step
 * that saves the finished image.
 */
#include "gate/overlay.h"

#include "gate/structure_names.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
// Darkening keeps 1 - 0.6 = 0.4 of each pixel, so a value of 200 becomes 80.
constexpr double kBackingOpacity = 0.6;
constexpr double kBarGap = 14.0;      // distance between the gate's two bars
constexpr double kBarHalf = 11.0;     // half the length of one bar
constexpr double kBeamOvershoot = 45.0;
constexpr double kDashLength = 6.0;
// Outline points far outside the frame are pulled in to keep drawing
// arithmetic in range; such an outline is wrong anyway.
constexpr int kDrawReach = 4;

const cv::Scalar kMarker(255, 255, 255);
const cv::Scalar kShadow(0, 0, 0);
const cv::Scalar kText(255, 255, 255);

// Turns the sizes for the reference height into pixels. With 1080 rows the scale is 2.25, so
// line(2) is 4.5, rounded to 5, and px(6) is 13.5, rounded to 14.
struct Style {
    double scale;
    // At least 1, since OpenCV does not accept a line thickness of 0.
    int line(double thickness) const { return std::max(1, static_cast<int>(std::lround(thickness * scale))); }
    double font() const { return kFontScale * scale; }
    int px(double v) const { return static_cast<int>(std::lround(v * scale)); }
};

// Clips the area to the image first, because taking a region that reaches outside a cv::Mat
// throws.
void darken(cv::Mat& image, cv::Rect area) {
    area &= cv::Rect(0, 0, image.cols, image.rows);
    if (area.empty()) return;
    // The region shares its pixels with the image, and a conversion to the same size and type
    // writes into them, so the image itself gets darker.
    cv::Mat roi = image(area);
    roi.convertTo(roi, -1, 1.0 - kBackingOpacity);
}

// The point is the left end of the text's baseline, as putText takes it. The backing therefore
// starts a text height above it and reaches below it by the baseline depth, with 3 pixels to spare
// on each side.
void label(cv::Mat& image, const std::string& text, cv::Point at, const Style& st) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kFont, st.font(), st.line(1), &baseline);
    darken(image, cv::Rect(at.x - 3, at.y - size.height - 3, size.width + 6, size.height + baseline + 6));
    cv::putText(image, text, at, kFont, st.font(), kText, st.line(1), cv::LINE_AA);
}

// Reads count points starting at first; the caller must keep that range inside s.points. In a
// frame 640 wide, x is held between -2560 and 2560.
std::vector<cv::Point> clampedOutline(const FrameStructures& s, size_t first, int32_t count, cv::Size frame) {
    const int reachX = kDrawReach * frame.width, reachY = kDrawReach * frame.height;
    std::vector<cv::Point> outline;
    for (size_t i = first; i < first + static_cast<size_t>(count); ++i)
        outline.emplace_back(std::clamp(s.points[i].x, -reachX, reachX),
                             std::clamp(s.points[i].y, -reachY, reachY));
    return outline;
}

// The records have no offsets of their own: their points lie one after another in s.points, in
// record order. With counts 5, 0 and 7, the third outline starts at point 5.
void drawOutlines(cv::Mat& image, const FrameStructures& s, const Style& st) {
    size_t first = 0;
    for (const SegmentRecord& r : s.records) {
        if (r.pointCount > 0) {
            const std::vector<std::vector<cv::Point>> outline{clampedOutline(s, first, r.pointCount, image.size())};
            cv::polylines(image, outline, true, structureColour(r.label), st.line(2), cv::LINE_AA);
        }
        // Advances for records that draw nothing too; a negative count adds 0, so the start never
        // moves back.
        first += static_cast<size_t>(std::max(r.pointCount, 0));
    }
}

void drawLegend(cv::Mat& image, const FrameStructures& s, const Style& st) {
    std::vector<int32_t> labels;
    // Several records can share a label; each label gets one row, in order of first appearance.
    for (const SegmentRecord& r : s.records)
        if (std::find(labels.begin(), labels.end(), r.label) == labels.end()) labels.push_back(r.label);
    if (labels.empty()) return;
    // The texts are measured before anything is drawn, since the backing must be darkened first
    // and be wide enough for the longest.
    int widest = 0;
    for (int32_t l : labels) {
        int baseline = 0;
        const std::string text = std::to_string(l) + "  " + structureName(l);
        widest = std::max(widest, cv::getTextSize(text, kFont, st.font(), st.line(1), &baseline).width);
    }
    const int row = st.px(kLegendRow), swatch = st.px(kLegendSwatch), margin = st.px(kMargin);
    darken(image, cv::Rect(0, 0, 3 * margin + swatch + widest, margin + row * static_cast<int>(labels.size()) + margin));
    for (size_t i = 0; i < labels.size(); ++i) {
        const int y = margin + row * static_cast<int>(i) + row / 2;
        cv::line(image, {margin, y}, {margin + swatch, y}, structureColour(labels[i]), st.line(4), cv::LINE_AA);
        cv::putText(image, std::to_string(labels[i]) + "  " + structureName(labels[i]),
                    {2 * margin + swatch, y + row / 4}, kFont, st.font(), kText, st.line(1), cv::LINE_AA);
    }
}

// The dark line is 2 pixels thicker and drawn first, so it shows as a rim that keeps the white one
// visible on bright tissue.
void shadowedLine(cv::Mat& image, cv::Point2d a, cv::Point2d b, int thickness) {
    cv::line(image, a, b, kShadow, thickness + 2, cv::LINE_AA);
    cv::line(image, a, b, kMarker, thickness, cv::LINE_AA);
}

// The sample-gate marker: the beam line from the transducer at the top
// centre of the sector through the gate, crossed at the gate by two short
// parallel bars that bound the sample volume.
void drawGate(cv::Mat& image, cv::Point gate, const Style& st) {
    const cv::Point2d apex(image.cols / 2.0, 0.0);
    const cv::Point2d g(gate);
    cv::Point2d along = g - apex;
    const double length = std::hypot(along.x, along.y);
    // A gate exactly on the apex has no direction; straight down is used instead of dividing by
    // zero.
    along = length > 0.0 ? along / length : cv::Point2d(0.0, 1.0);
    // The unit vector turned by a right angle, so the bars stand square to the beam.
    const cv::Point2d across(-along.y, along.x);

    const cv::Point2d end = g + along * st.px(kBeamOvershoot);
    const double total = std::hypot(end.x - apex.x, end.y - apex.y);
    const double dash = st.px(kDashLength);
    // Each step covers a stroke and an equal gap: with a dash of 6, strokes run 0 to 6, 12 to 18
    // and so on, the last one cut at the end of the beam.
    for (double t = 0.0; t < total; t += 2.0 * dash)
        cv::line(image, apex + along * t, apex + along * std::min(t + dash, total), kMarker, st.line(1), cv::LINE_AA);

    // Half the gap lies on each side of the gate: at scale 1 the bars sit 7 pixels before and
    // after it, each 22 long.
    const double gap = st.px(kBarGap) / 2.0, half = st.px(kBarHalf);
    for (const double side : {-gap, gap}) {
        const cv::Point2d centre = g + along * side;
        shadowedLine(image, centre - across * half, centre + across * half, st.line(2.5));
    }
    shadowedLine(image, g - along * gap, g + along * gap, st.line(1));
}

std::string number(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

std::string statusLine(const GateResult& r, const FrameStructures& s) {
    const GatePlacement& p = r.placement;
    // Without a position the coordinates mean nothing, so only the reason is given.
    if (!r.placed) return r.accepted ? "served: no gate position found" : "refused: no gate";
    std::string text = "gate (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") = (" +
                       number("%.2f", p.x * s.pixelSpacing) + ", " + number("%.2f", p.y * s.pixelSpacing) + ")";
    if (r.scored) return text + "  score " + number("%.3f", p.score);
    return text + (r.accepted ? "  not scored" : "  failed: not scored");
}

}  // namespace

cv::Mat drawOverlay(const cv::Mat& frame, const FrameStructures& s, const GateResult& r) {
    cv::Mat image;
    if (frame.channels() == 4)
        cv::cvtColor(frame, image, cv::COLOR_BGRA2BGR);
    else
        image = frame.clone();
    // Never below 1: frames under 480 rows keep the reference sizes, so the text stays readable.
    const Style st{std::max(1.0, image.rows / kReferenceRows)};

    drawOutlines(image, s, st);
    drawLegend(image, s, st);
    const cv::Point gate(r.placement.x, r.placement.y);
    // The right and bottom limits are exclusive: in a frame 640 wide, x = 639 is inside and 640 is
    // not.
    const bool gateInFrame = r.placed && cv::Rect(0, 0, image.cols, image.rows).contains(gate);
    if (gateInFrame) {
        drawGate(image, gate, st);
        if (r.scored)
            label(image, number("%.3f", r.placement.score),
                  gate + cv::Point(st.px(kBarHalf + 8.0), st.px(4.0)), st);
    }
    std::string status = statusLine(r, s);
    if (r.placed && !gateInFrame) status += "  (outside the frame)";
    label(image, status, {st.px(kMargin), image.rows - st.px(kMargin)}, st);
    return image;
}

// An exception from OpenCV and a plain failure to write both come back as false, so the caller has
// one result to check.
bool writeOverlay(const std::string& path, const cv::Mat& overlay) {
    try {
        return cv::imwrite(path, overlay);
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace orbelin_gate
