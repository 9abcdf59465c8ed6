#include "gate/outputs/overlay.h"

#include "assess/sector.h"
#include "gate/common/physical_units.h"
#include "gate/common/text_format.h"
#include "gate/common/structure_names.h"
#include "gate/outputs/check_words.h"
#include "gate/outputs/json_out.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace orbelin_gate {

namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
constexpr int kMargin = 6;
constexpr double kBarHalf = 11.0;     // half the length of one of the sample volume's bars
constexpr double kBeamOvershoot = 45.0;
constexpr double kDashLength = 6.0;
constexpr double kApexSize = 7.0;
constexpr double kScaleTick = 5.0;
constexpr double kLeastScaleBar = 4.0;  // pixels: a shorter 1 cm bar is not drawn
constexpr int kArcSteps = 48;
// The legend's gate symbol: bar half-length as a share of a text row.
constexpr double kLegendBarShare = 0.35;
constexpr double kLegendRow = 18.0;
// Room kept between a label and an outline, and how many growing
// distances from its anchor are tried for it.
constexpr double kLabelClearance = 3.0;
constexpr int kLabelTries = 4;
// Points far outside the frame are pulled in to keep drawing arithmetic in
// range; such an outline is wrong anyway.
constexpr int kDrawReach = 4;
constexpr double kRadiansToDegrees = 180.0 / M_PI;

const cv::Scalar kMarker(255, 255, 255);
const cv::Scalar kShadow(0, 0, 0);
const cv::Scalar kText(255, 255, 255);
const cv::Scalar kWarning(0, 165, 255);  // orange
const cv::Scalar kSector(255, 190, 120);  // light blue

cv::Point2d clampedPoint(cv::Point2d p, cv::Size frame) {
    const double rx = kDrawReach * static_cast<double>(std::max(frame.width, 1));
    const double ry = kDrawReach * static_cast<double>(std::max(frame.height, 1));
    return {std::clamp(p.x, -rx, rx), std::clamp(p.y, -ry, ry)};
}

std::vector<cv::Point> clampedOutline(const FrameStructures& s, size_t first, int32_t count, cv::Size frame) {
    std::vector<cv::Point> outline;
    for (size_t i = first; i < first + static_cast<size_t>(count); ++i)
        outline.emplace_back(clampedPoint(cv::Point2d(s.points[i].x, s.points[i].y), frame));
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

void shadowedLine(cv::Mat& image, cv::Point2d a, cv::Point2d b, int thickness, const cv::Scalar& colour = kMarker) {
    cv::line(image, a, b, kShadow, thickness + 2, cv::LINE_AA);
    cv::line(image, a, b, colour, thickness, cv::LINE_AA);
}

void dashedLine(cv::Mat& image, cv::Point2d from, cv::Point2d to, double dash, int thickness) {
    const double total = std::hypot(to.x - from.x, to.y - from.y);
    if (total <= 0.0) return;
    const cv::Point2d along = (to - from) / total;
    for (double t = 0.0; t < total; t += 2.0 * dash)
        cv::line(image, from + along * t, from + along * std::min(t + dash, total), kMarker, thickness, cv::LINE_AA);
}

// The sample volume: two short bars across the beam direction `along`,
// `length` apart, bounding it, joined along the beam.
void gateSymbol(cv::Mat& image, cv::Point2d centre, cv::Point2d along, double length, double half, const Style& st) {
    const cv::Point2d across(-along.y, along.x);
    for (const double side : {-length / 2.0, length / 2.0}) {
        const cv::Point2d bar = centre + along * side;
        shadowedLine(image, bar - across * half, bar + across * half, st.line(2.5));
    }
    shadowedLine(image, centre - along * (length / 2.0), centre + along * (length / 2.0), st.line(1));
}

// Where the imaging sector lies, as the assessment found it (within the
// DICOM region when the frame has one).
void drawSector(cv::Mat& image, const orbelin_assess::SectorFinding& sector, const Style& st) {
    if (sector.fan) {
        const orbelin_assess::Sector& f = *sector.fan;
        const cv::Size size = image.size();
        const cv::Point2d apex = clampedPoint(f.apex, size);
        std::vector<cv::Point> rim;
        const double from = std::atan2(f.leftEdge.y, f.leftEdge.x), to = std::atan2(f.rightEdge.y, f.rightEdge.x);
        for (int i = 0; i <= kArcSteps; ++i) {
            const double a = from + (to - from) * i / kArcSteps;
            rim.emplace_back(clampedPoint(f.apex + cv::Point2d(std::cos(a), std::sin(a)) * f.radius, size));
        }
        cv::line(image, apex, rim.front(), kSector, st.line(1), cv::LINE_AA);
        cv::line(image, apex, rim.back(), kSector, st.line(1), cv::LINE_AA);
        cv::polylines(image, std::vector<std::vector<cv::Point>>{rim}, false, kSector, st.line(1), cv::LINE_AA);
    } else if (sector.region) {
        cv::rectangle(image, *sector.region, kSector, st.line(1), cv::LINE_AA);
    }
}

std::optional<cv::Point2d> apexOf(const OrbelinAssessResult& r) {
    if (!r.apexX.known || !r.apexY.known) return std::nullopt;
    return cv::Point2d(r.apexX.value, r.apexY.value);
}

// A small downward triangle at the apex, when the apex lies in the frame.
void drawApex(OverlayCanvas& canvas, cv::Point2d apex) {
    const Style& st = canvas.style();
    const cv::Rect frame = canvas.frameBox();
    if (!frame.contains(cv::Point(static_cast<int>(std::floor(apex.x)), static_cast<int>(std::floor(apex.y)))))
        return;
    const double h = st.px(kApexSize);
    const cv::Point2d a(std::clamp(apex.x, h, frame.width - 1 - h), std::clamp(apex.y, 0.0, frame.height - 1 - h));
    const std::vector<cv::Point> triangle{cv::Point(a + cv::Point2d(-h, 0)), cv::Point(a + cv::Point2d(h, 0)),
                                          cv::Point(a + cv::Point2d(0, h))};
    cv::Mat area = canvas.frameArea();
    cv::fillConvexPoly(area, triangle, kMarker, cv::LINE_AA);
    canvas.record("apex", cv::boundingRect(triangle));
}

// Where a label covers the fewest outline, beam and label pixels near
// `anchor`: each side at growing distances; the least covered place when
// none is clear. Places outside the frame count as covered.
cv::Point labelPlace(const cv::Mat& occupied, const OverlayCanvas& canvas, const std::string& text, cv::Point anchor,
                     const Style& st) {
    const cv::Rect probe = canvas.labelBox(text, cv::Point(0, 0));
    const cv::Size size(probe.width, probe.height);
    const cv::Rect frame(0, 0, occupied.cols, occupied.rows);
    const auto sides = [&size](int d) {
        const int w = size.width, h = size.height;
        return std::array<cv::Point, 8>{{
            {d, h / 2}, {-d - w, h / 2}, {-w / 2, -d}, {-w / 2, d + h},
            {d, -d}, {-d - w, -d}, {d, d + h}, {-d - w, d + h},
        }};
    };
    cv::Point best = anchor + sides(st.px(kBarHalf + 8.0))[0];
    int fewest = std::numeric_limits<int>::max();
    for (int step = 1; step <= kLabelTries && fewest > 0; ++step) {
        for (const cv::Point& offset : sides(st.px(kBarHalf + 8.0) * step)) {
            const cv::Point at = anchor + offset;
            const cv::Rect area = canvas.labelBox(text, at);
            const cv::Rect inside = area & frame;
            const int covered = (inside.empty() ? 0 : cv::countNonZero(occupied(inside))) + area.area() - inside.area();
            if (covered < fewest) {
                fewest = covered;
                best = at;
            }
            if (fewest == 0) break;
        }
    }
    return best;
}

void placeLabel(OverlayCanvas& canvas, cv::Mat& occupied, const std::string& text, cv::Point anchor) {
    const cv::Point at = labelPlace(occupied, canvas, text, anchor, canvas.style());
    canvas.label(text, at, kText);
    const cv::Rect box = canvas.elements().back().box & cv::Rect(0, 0, occupied.cols, occupied.rows);
    if (!box.empty()) occupied(box).setTo(255);
}

// The gate, the beam through it from the apex and the labels beside it.
void drawGate(OverlayCanvas& canvas, cv::Mat& occupied, const Answer& a, const FrameStructures& s) {
    const Style& st = canvas.style();
    const OrbelinAssessResult& r = a.assessment;
    cv::Mat image = canvas.frameArea();
    const cv::Point2d gate(a.result.placement.x, a.result.placement.y);
    const std::optional<cv::Point2d> apex = apexOf(r);
    cv::Point2d along(0.0, 1.0);  // without an apex the beam is taken as straight down
    if (apex && *apex != gate) {
        along = (gate - *apex) / std::hypot(gate.x - apex->x, gate.y - apex->y);
        const cv::Point2d from = clampedPoint(*apex, image.size());
        const cv::Point2d end = clampedPoint(gate + along * st.px(kBeamOvershoot), image.size());
        dashedLine(image, from, end, st.px(kDashLength), st.line(1));
        cv::line(occupied, from, end, 255, st.line(1) + 2 * st.px(kLabelClearance));
    }
    const bool inFrame = canvas.frameBox().contains(cv::Point(a.result.placement.x, a.result.placement.y));
    if (!inFrame) return;  // the beam shows which way it lies; the caption says where
    // The sample volume as long as it is, but never too short to see.
    const double length =
        std::clamp(r.gateLengthMm / (s.pixelSpacing * kMillimetresPerCentimetre), 2.0, 1.0 * st.px(kBeamOvershoot));
    gateSymbol(image, gate, along, length, st.px(kBarHalf), st);
    const double reach = length / 2.0 + st.px(kBarHalf);
    // The sample volume stands where the gate is: beside an edge of the
    // frame it is cut there, as the beam and the outlines are; texts never are.
    canvas.record("gate", cv::Rect(cv::Point(gate - cv::Point2d(reach, reach)),
                                   cv::Point(gate + cv::Point2d(reach, reach))) & canvas.frameBox());
    cv::circle(occupied, gate, static_cast<int>(reach), 255, cv::FILLED);

    const cv::Point anchor(a.result.placement.x, a.result.placement.y);
    if (a.result.scored) placeLabel(canvas, occupied, formatted("%.3f", static_cast<double>(a.result.placement.score)), anchor);
    if (r.depthCm.known) placeLabel(canvas, occupied, formatted("depth %.2f cm", r.depthCm.value), anchor);
    if (r.beamFlowAngleDeg.known)
        placeLabel(canvas, occupied, formatted("angle %.1f deg", r.beamFlowAngleDeg.value), anchor);
}

// A 1 cm bar in the frame's bottom right corner, when 1 cm is a length the
// frame can show.
bool drawScaleBar(OverlayCanvas& canvas, double spacing) {
    const Style& st = canvas.style();
    const cv::Rect frame = canvas.frameBox();
    const double length = 1.0 / spacing;
    const int margin = st.px(kMargin);
    const cv::Rect text = canvas.labelBox("1 cm", cv::Point(0, 0));
    if (!(length >= kLeastScaleBar) || length > frame.width - 2.0 * margin - text.width ||
        frame.height < 3 * text.height)
        return false;
    cv::Mat image = canvas.frameArea();
    const double y = frame.height - margin - st.px(kScaleTick);
    const double right = frame.width - margin;
    const cv::Point2d a(right - length, y), b(right, y);
    const double tick = st.px(kScaleTick);
    shadowedLine(image, a, b, st.line(2));
    shadowedLine(image, a - cv::Point2d(0, tick), a + cv::Point2d(0, tick), st.line(1));
    shadowedLine(image, b - cv::Point2d(0, tick), b + cv::Point2d(0, tick), st.line(1));
    canvas.record("scale bar", cv::Rect(cv::Point(a - cv::Point2d(1, tick + 1)), cv::Point(b + cv::Point2d(2, tick + 2))));
    canvas.label("1 cm", cv::Point(static_cast<int>(a.x - text.width - margin), static_cast<int>(y + text.height / 3)),
                 kText);
    return true;
}

std::string millimetres(int32_t pixels, double spacing) {
    return formatted("%.2f", physicalMillimetres(pixels, spacing));
}

// The method and the way, as the explanation names them.
std::string methodAndWay(const OrbelinAssessResult& r) {
    if (std::string(r.method) == "none") return "no method";
    return std::string("method ") + r.method + (*r.way ? std::string(", ") + r.way : "") +
           (*r.route ? std::string(", ") + r.route : "");
}

std::string captionText(const Answer& a, const FrameStructures& s) {
    const GateResult& res = a.result;
    const OrbelinAssessResult& r = a.assessment;
    const GatePlacement& p = res.placement;
    const std::string how = methodAndWay(r);
    const std::string reason = r.reason;
    if (!res.placed) {
        if (!res.accepted) return "refused: " + reason;
        return how + ": no gate position found" + (reason.empty() ? "" : " (" + reason + ")");
    }
    std::string text = how + ": gate (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") px = (" +
                       millimetres(p.x, s.pixelSpacing) + ", " + millimetres(p.y, s.pixelSpacing) + ") mm";
    if (res.scored) return text + ", score " + formatted("%.3f", static_cast<double>(p.score));
    return text + (res.accepted ? ", not scored" : ", not scored: " + reason);
}

std::string measurementText(const OrbelinAssessResult& r, bool scaleBarDrawn, double spacing) {
    std::string text;
    if (r.placed) {
        text = r.depthCm.known ? formatted("depth %.2f cm", r.depthCm.value) : "depth unknown";
        text += r.beamFlowAngleDeg.known ? formatted(", beam-flow angle %.1f deg", r.beamFlowAngleDeg.value)
                                         : ", beam-flow angle unknown";
        text += formatted(", sample volume %g mm", r.gateLengthMm);
        if (r.outflowTractMarginMm.known) text += formatted(", %.2f mm inside the tract", r.outflowTractMarginMm.value);
        text += "; ";
    }
    text += r.sectorSource;
    if (!scaleBarDrawn) text += formatted("; 1 cm is %.3g px (no scale bar)", 1.0 / spacing);
    return text;
}

// The failing checks, in the warnings' own codes spelt as words.
BandLine checksLine(const OrbelinAssessResult& r) {
    std::vector<std::string> codes;
    for (int32_t i = 0; i < r.warningCount; ++i) codes.push_back(r.warnings[i].code);
    return {checksWords(r.placed != 0, codes), codes.empty() ? kText : kWarning};
}

std::vector<LegendEntry> legendEntries(const FrameStructures& s, const orbelin_assess::SectorFinding& sector, bool beamDrawn,
                                       bool gateDrawn, const Style& st) {
    std::vector<int32_t> labels;
    for (const SegmentRecord& r : s.records)
        if (std::find(labels.begin(), labels.end(), r.label) == labels.end()) labels.push_back(r.label);
    std::vector<LegendEntry> entries;
    for (const int32_t l : labels)
        entries.push_back({std::to_string(l) + "  " + structureName(l), [l, st](cv::Mat& m, cv::Point2d a, cv::Point2d b) {
                               cv::line(m, a, b, structureColour(l), st.line(4), cv::LINE_AA);
                           }});
    if (sector.fan || sector.region)
        entries.push_back({"imaging sector", [st](cv::Mat& m, cv::Point2d a, cv::Point2d b) {
                               cv::line(m, a, b, kSector, st.line(1), cv::LINE_AA);
                           }});
    if (beamDrawn)
        entries.push_back({"beam line through the gate", [st](cv::Mat& m, cv::Point2d a, cv::Point2d b) {
                               dashedLine(m, a, b, st.px(kDashLength) / 2.0, st.line(1));
                           }});
    if (gateDrawn)
        entries.push_back({"sample volume", [st](cv::Mat& m, cv::Point2d a, cv::Point2d b) {
                               gateSymbol(m, (a + b) / 2.0, {1.0, 0.0}, (b.x - a.x) / 2.0,
                                          st.px(kLegendRow) * kLegendBarShare, st);
                           }});
    return entries;
}

}  // namespace

OverlayPicture drawOverlay(const cv::Mat& frame, const FrameStructures& s, const Answer& a,
                           const std::string& frameLabel) {
    cv::Mat bgr;
    if (frame.channels() == 4)
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
    else
        bgr = frame;
    const orbelin_assess::SectorFinding& sector = a.sector;
    const Style st = styleFor(frame.size());
    const bool gateInFrame = a.result.placed && cv::Rect(0, 0, frame.cols, frame.rows)
                                                    .contains(cv::Point(a.result.placement.x, a.result.placement.y));
    const std::optional<cv::Point2d> apex = apexOf(a.assessment);
    const bool beamDrawn = a.result.placed && apex &&
                           *apex != cv::Point2d(a.result.placement.x, a.result.placement.y);
    const std::vector<LegendEntry> legend = legendEntries(s, sector, beamDrawn, gateInFrame, st);

    // The band's lines are known only once the scale bar is placed, and the
    // band's height only from its lines: every line is there in any case,
    // so the height does not depend on what they say.
    const auto bandLines = [&](bool scaleBar) {
        std::vector<BandLine> lines;
        if (!frameLabel.empty()) lines.push_back({frameLabel, kText});
        lines.push_back({captionText(a, s), kText});
        lines.push_back({measurementText(a.assessment, scaleBar, s.pixelSpacing), kText});
        lines.push_back(checksLine(a.assessment));
        return lines;
    };
    OverlayCanvas canvas(bgr, bandLines(false), legend);
    cv::Mat occupied = cv::Mat::zeros(frame.size(), CV_8UC1);
    cv::Mat area = canvas.frameArea();
    drawSector(area, sector, st);
    drawOutlines(area, occupied, s, st);
    if (apex) drawApex(canvas, *apex);
    const bool scaleBar = drawScaleBar(canvas, s.pixelSpacing);
    if (a.result.placed) drawGate(canvas, occupied, a, s);
    canvas.drawBand(bandLines(scaleBar), legend);
    return OverlayPicture{canvas.picture(), canvas.frameBox(), canvas.elements()};
}

std::string overlayLayoutJson(const OverlayPicture& o) {
    const auto box = [](const cv::Rect& r) {
        return jsonArray({std::to_string(r.x), std::to_string(r.y), std::to_string(r.width), std::to_string(r.height)});
    };
    std::vector<std::string> elements;
    for (const OverlayElement& e : o.elements)
        elements.push_back(JsonObject().add("what", jsonString(e.what)).add("box", box(e.box)).str());
    return JsonObject()
        .add("size", jsonArray({std::to_string(o.image.cols), std::to_string(o.image.rows)}))
        .add("frame", box(o.frame))
        .add("elements", jsonArray(elements))
        .str();
}

}  // namespace orbelin_gate
