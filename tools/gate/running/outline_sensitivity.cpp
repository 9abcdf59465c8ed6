#include "gate/running/outline_sensitivity.h"

#include "gate/common/physical_units.h"
#include "gate/common/structure_names.h"
#include "gate/common/text_format.h"
#include "gate/inputs/mask_outlines.h"
#include "gate/running/gate_call.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace orbelin_gate {

namespace {

// Room around the outline for a pixel of growth and a row and column of
// background around that, as the tracer needs.
constexpr int kMargin = 2;

cv::Point offsetOf(OutlineChange change) {
    switch (change) {
        case OutlineChange::ShiftedLeft: return {-1, 0};
        case OutlineChange::ShiftedRight: return {1, 0};
        case OutlineChange::ShiftedUp: return {0, -1};
        case OutlineChange::ShiftedDown: return {0, 1};
        default: return {0, 0};
    }
}

std::vector<OutlinePoint> shifted(const std::vector<OutlinePoint>& outline, cv::Point by, cv::Size frame) {
    std::vector<OutlinePoint> out;
    out.reserve(outline.size());
    for (const OutlinePoint& p : outline)
        out.push_back(OutlinePoint{std::clamp(p.x + by.x, 0, frame.width - 1),
                                   std::clamp(p.y + by.y, 0, frame.height - 1)});
    return out;
}

// Filled, dilated or eroded, traced again; on a canvas around the outline
// that the frame bounds, so that the work is the outline's size, not the frame's.
std::vector<OutlinePoint> morphed(const std::vector<OutlinePoint>& outline, bool grow, cv::Size frame) {
    std::vector<cv::Point> polygon;
    polygon.reserve(outline.size());
    for (const OutlinePoint& p : outline) polygon.emplace_back(p.x, p.y);
    cv::Rect canvas = cv::boundingRect(polygon);
    // Starting at even coordinates, the regions are found as over the whole frame.
    const int x0 = std::max(0, (canvas.x - kMargin) & ~1), y0 = std::max(0, (canvas.y - kMargin) & ~1);
    canvas = cv::Rect(x0, y0, canvas.br().x + kMargin - x0, canvas.br().y + kMargin - y0) &
             cv::Rect(0, 0, frame.width, frame.height);
    if (canvas.empty()) return {};
    for (cv::Point& p : polygon) p -= canvas.tl();
    cv::Mat mask = cv::Mat::zeros(canvas.size(), CV_8U);
    const std::vector<std::vector<cv::Point>> polygons{polygon};
    cv::fillPoly(mask, polygons, 255);
    cv::polylines(mask, polygons, true, 255);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    // Outside the canvas counts as empty: the frame's edge erodes as any other.
    if (grow) cv::dilate(mask, mask, square, {-1, -1}, 1, cv::BORDER_CONSTANT, 0);
    else cv::erode(mask, mask, square, {-1, -1}, 1, cv::BORDER_CONSTANT, 0);
    if (cv::countNonZero(mask) == 0) return {};
    FrameStructures traced;
    appendOutline(traced, 0, mask, canvas.tl());
    return traced.points;
}

// The structures with record `which` given `outline`, or left out when it is empty.
FrameStructures withOutline(const FrameStructures& s, std::size_t which, const std::vector<OutlinePoint>& outline) {
    FrameStructures out;
    out.pixelSpacing = s.pixelSpacing;
    out.facts = s.facts;
    out.spacingSource = s.spacingSource;
    std::size_t first = 0;
    for (std::size_t r = 0; r < s.records.size(); ++r) {
        const auto count = static_cast<std::size_t>(s.records[r].pointCount);
        if (r != which) {
            out.records.push_back(s.records[r]);
            out.points.insert(out.points.end(), s.points.begin() + first, s.points.begin() + first + count);
        } else if (!outline.empty()) {
            SegmentRecord record = s.records[r];
            record.pointCount = static_cast<int32_t>(outline.size());
            out.records.push_back(record);
            out.points.insert(out.points.end(), outline.begin(), outline.end());
        }
        first += count;
    }
    return out;
}

double displacementMm(const GatePlacement& a, const GatePlacement& b, double centimetresPerPixel) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy) * centimetresPerPixel * kMillimetresPerCentimetre;
}

std::string whatChanged(const PerturbedCall& c) {
    return "the " + structureName(c.label) + " " + outlineChangeName(c.change) + " by one pixel";
}

std::optional<CheckWarning> warningOf(const OutlineSensitivity& s) {
    if (!s.lost.empty()) {
        const PerturbedCall& first = s.lost.front();
        return CheckWarning{
            "gate_sensitive_to_outline",
            formatted("A one-pixel change of an outline loses the gate: with %s the call gives none (%s: %s); "
                      "%ld of %ld such calls give no gate%s.",
                      whatChanged(first).c_str(), first.outcome.c_str(), first.reason.c_str(),
                      static_cast<long>(s.lost.size()), s.calls,
                      s.largest ? formatted(", the others move it by up to %.2f mm", *s.largest->displacementMm).c_str()
                                : "")};
    }
    if (s.largest && *s.largest->displacementMm > s.limitMm)
        return CheckWarning{"gate_sensitive_to_outline",
                            formatted("A one-pixel change of an outline moves the gate by %.2f mm, more than %g: "
                                      "with %s.",
                                      *s.largest->displacementMm, s.limitMm, whatChanged(*s.largest).c_str())};
    return std::nullopt;
}

}  // namespace

std::vector<OutlinePoint> changedOutline(const std::vector<OutlinePoint>& outline, OutlineChange change,
                                         cv::Size frame) {
    if (outline.empty()) return {};
    if (change == OutlineChange::Grown || change == OutlineChange::Shrunk)
        return morphed(outline, change == OutlineChange::Grown, frame);
    return shifted(outline, offsetOf(change), frame);
}

OutlineSensitivity outlineSensitivity(const cv::Mat& frame, const FrameStructures& s, const GateResult& placed,
                                      const CheckSettings& settings) {
    OutlineSensitivity out;
    out.limitMm = settings.sensitivityLimitMm.value_or(kDefaultSensitivityLimitMm);
    std::size_t first = 0;
    for (std::size_t r = 0; r < s.records.size(); ++r) {
        const auto count = static_cast<std::size_t>(s.records[r].pointCount);
        const std::vector<OutlinePoint> outline(s.points.begin() + first, s.points.begin() + first + count);
        first += count;
        for (const OutlineChange change : kOutlineChanges) {
            const FrameStructures changed = withOutline(s, r, changedOutline(outline, change, frame.size()));
            const GateResult result = exportedCall(frame, changed);
            PerturbedCall call;
            call.label = s.records[r].label;
            call.change = change;
            ++out.calls;
            // A call that fails after writing a position gives the host no gate.
            if (result.accepted && result.placed) {
                ++out.placed;
                call.displacementMm = displacementMm(result.placement, placed.placement, s.pixelSpacing);
                if (!out.largest || *call.displacementMm > *out.largest->displacementMm) out.largest = call;
                continue;
            }
            // Only a lost gate needs the assessment, for its reason.
            const orbelin_assess::Assessment checked = assessCall(frame, changed, settings);
            call.outcome = checked.result.outcome;
            call.reason = checked.result.reason;
            out.lost.push_back(call);
        }
    }
    out.warning = warningOf(out);
    return out;
}

}  // namespace orbelin_gate
