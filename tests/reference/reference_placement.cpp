// Placement methods A and B, method B's gate construction, and the two
// crossings, drawn on frame-sized masks.
#include <climits>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "core/drawable_segment.h"
#include "core/truncation.h"
#include "reference/reference_locator.h"

namespace orbelin_reference {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Works in double and rounds to float once, on return. An angle difference of exactly 0 gives
// exactly 0.0f, and the tests for a slope of 0 further down depend on that.
float tanOfDegrees(float degrees) {
    return static_cast<float>(std::tan(static_cast<double>(degrees) * kPi / 180.0));
}

// Both coordinates are converted before either is stored, so a value that truncateToInt32 turns
// down leaves the placement untouched. The score is not written here.
bool writePosition(double x, double y, GatePlacement* placement) {
    const auto ix = orbelin::truncateToInt32(x), iy = orbelin::truncateToInt32(y);
    if (!ix || !iy) return false;
    placement->x = *ix;
    placement->y = *iy;
    return true;
}

// The distance 0.8 expressed in whole pixels: a spacing of 0.3 gives 2.67, so 2. An empty result
// passes through, and callers must test it before use.
std::optional<int32_t> gateDistance(float pixelSpacing) {
    return orbelin::truncateToInt32(0.8 / static_cast<double>(pixelSpacing));
}

// Mean of a contour's points, truncated.
cv::Point centreOf(const PointSet& contour) {
    int64_t sx = 0, sy = 0;
    for (const cv::Point& p : contour) {
        sx += p.x;
        sy += p.y;
    }
    // The contour must hold at least one point, or this count divides by zero. Integer division
    // drops the fraction: rows 3, 4 and 4 average to 3.
    const auto count = static_cast<int64_t>(contour.size());
    return cv::Point(static_cast<int>(sx / count), static_cast<int>(sy / count));
}

}  // namespace

// Each segment is drawn with value 100 on a mask of its own, so after the addition only pixels
// covered by both reach 200 and pass the threshold of 199. Drawing both on one mask would
// overwrite instead of add, and no overlap would show.
void GateLocator::segmentCrossing(const cv::Point& aFrom, const cv::Point& aTo, const cv::Point& bFrom,
                                  const cv::Point& bTo, cv::Point& result) const {
    const cv::Mat zero = cv::Mat::zeros(imageHeight, imageWidth, CV_8UC1);
    cv::Mat maskA = zero.clone(), maskB = zero.clone(), sum = zero.clone();
    cv::line(maskA, aFrom, aTo, cv::Scalar(100), 2, cv::LINE_8, 0);
    cv::line(maskB, bFrom, bTo, cv::Scalar(100), 2, cv::LINE_8, 0);
    cv::add(maskA, maskB, sum, cv::noArray(), -1);
    cv::threshold(sum, sum, 199, 255, cv::THRESH_BINARY);
    std::vector<PointSet> regions;
    cv::findContours(sum, regions, cv::RETR_TREE, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    // Anything but exactly one region leaves the result as the caller set it, so the caller has to
    // give it a starting value first.
    if (regions.size() == 1) result = centreOf(regions[0]);
}

cv::Point GateLocator::crossingOf(cv::Point2f aFrom, cv::Point2f aTo, cv::Point2f bFrom,
                                  cv::Point2f bTo) const {
    // This starting value is what remains when a segment cannot be drawn or the overlap is not a
    // single region. The placement methods compare against (0, 0) to detect a missing crossing.
    cv::Point crossing(0, 0);
    const auto a = orbelin::drawableSegment(aFrom, aTo, imageWidth, imageHeight);
    const auto b = orbelin::drawableSegment(bFrom, bTo, imageWidth, imageHeight);
    if (a && b) segmentCrossing(a->first, a->second, b->first, b->second, crossing);
    return crossing;
}

void outlineCrossing(cv::Mat mask, const cv::Point& from, const cv::Point& to, PointSet outline,
                     cv::Point& result) {
    // The mask is only copied, never drawn on. It has to arrive all zero, because its values would
    // otherwise add to the strokes and disturb the threshold.
    cv::Mat lineLayer = mask.clone(), outlineLayer = mask.clone(), sum = mask.clone();
    const std::vector<PointSet> outlines{outline};
    cv::Point centre0(0, 0), centre1(0, 0);
    // An outline reaching further than a segment end may is not drawn.
    if (orbelin::insideDrawingBound(outline, mask.cols, mask.rows)) {
        cv::line(lineLayer, from, to, cv::Scalar(100), 2, cv::LINE_8, 0);
        cv::drawContours(outlineLayer, outlines, -1, cv::Scalar(100), 2, cv::LINE_8, cv::noArray(), INT_MAX,
                         cv::Point(0, 0));
        cv::add(lineLayer, outlineLayer, sum, cv::noArray(), -1);
        cv::threshold(sum, sum, 199, 255, cv::THRESH_BINARY);
        std::vector<PointSet> contours;
        cv::findContours(sum, contours, cv::RETR_TREE, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
        // A line that passes through a closed outline normally meets it twice, so exactly two
        // overlaps are accepted. Any other number keeps both centres at (0, 0).
        if (contours.size() == 2) {
            centre0 = centreOf(contours[0]);
            centre1 = centreOf(contours[1]);
        }
    }
    // Takes the upper of the two crossings, the one with the smaller row: rows 40 and 90 give the
    // one at 40. Unlike segmentCrossing, this overwrites the result even when nothing was found.
    result = centre0.y > centre1.y ? centre1 : centre0;
}

void GateLocator::load(const RecordMap& newSegments, const Labels& newLabels, const LabelNames& newLabelNames,
                       const NamedContours& newContours, int32_t width, int32_t height) {
    labels = newLabels;
    contours = newContours;
    segments = newSegments;
    labelNames = newLabelNames;
    // Counts the distinct keys of the map, so repeated labels in the list do not raise it. The
    // minimum counts in both placement methods are measured against this number.
    structureCount = static_cast<int32_t>(segments.size());
    imageHeight = height;
    imageWidth = width;
}

// Takes the tract route when kLvot is present and the wall route otherwise. There is no spacing
// parameter, so the pixelSpacing member must be set before the call; load does not fill it.
bool GateLocator::placeMethodA(RecordMap newSegments, Labels newLabels, LabelNames newLabelNames,
                               NamedContours newContours, int32_t width, int32_t height,
                               GatePlacement* placement, bool active) {
    load(newSegments, newLabels, newLabelNames, newContours, width, height);
    methodAActive = active;

    if (containsAll(labels, {kLvot}, structureCount, 1)) {
        if (structureCount < 3) return false;
        way = Way::MethodATract;
        // Indexing the map inserts an empty point set for a missing name, and rectangleOf fails
        // the call on an empty set.
        const cv::RotatedRect r = rectangleOf(contours[kTractName]);
        return writePosition(r.center.x - 4.0f, r.center.y + 5.0f, placement);
    }
    if (structureCount < 4) return false;
    if (!containsAll(labels, {kIvs, kAml, kAorticWall}, structureCount, 3)) return false;
    way = Way::MethodAWall;
    const cv::RotatedRect s = rectangleOf(contours[kSeptumName]);
    const cv::RotatedRect w = rectangleOf(contours[kWallName]);
    cv::Point2f c[4];
    w.points(c);
    // A vertical edge has no slope. The call still succeeds and leaves the placement as it was
    // passed in.
    if (c[1].x == c[2].x) return true;
    const float dy = c[1].y - c[2].y, dx = c[1].x - c[2].x;
    const auto k = static_cast<float>(dy / (static_cast<double>(dx) + 0.000001));
    const float b = c[1].y - k * c[1].x;

    // The septum line runs through its rectangle's centre with slope -t, from (0, f) to (f / t,
    // 0): angle 45 and centre (100, 60) give t = 1 and f = 160. At 90 degrees t would be 0 and f /
    // t undefined. The crossing only has to exist; its position is not used.
    if (s.angle != 0.0f && s.angle != 90.0f) {
        const float t = tanOfDegrees(90.0f - s.angle);
        const float f = s.center.x * t + s.center.y;
        const auto fw = static_cast<float>(imageWidth);
        if (crossingOf({0.0f, f}, {f / t, 0.0f}, {0.0f, b}, {fw, fw * k + b}) == cv::Point(0, 0))
            return false;
    }

    const auto n = gateDistance(pixelSpacing);
    const auto m = orbelin::truncateToInt32(b - w.center.y);
    if (!n || !m) return false;
    // With k = 0.5, n = 2, m = 10 and a wall centre at column 100, bigK is 1.25, q1 is 106
    // squared, q2 is 95 squared and d is 23070. The root is about 151.89, which gives column 119.
    // Both terms of d are squares scaled by positive factors, so the root never gets a negative
    // number.
    const double bigK = static_cast<double>(k) * k + 1.0;
    const double q1Base = static_cast<double>(*n) * *n - w.center.x - *m;
    const double q1 = q1Base * q1Base;
    const float q2Base = static_cast<float>(*m) * k - w.center.x;
    const double q2 = static_cast<double>(q2Base) * q2Base;
    const auto d = static_cast<float>(bigK * q1 + q2);
    const float root = std::sqrt(d);
    const auto x = orbelin::truncateToInt32((root - 2.0f) / bigK);
    if (!x) return false;
    // The row is computed from the truncated column, which keeps the two consistent on the wall
    // line.
    return writePosition(*x, static_cast<float>(*x) * k + b, placement);
}

// Splits like method A, but the wall route has no minimum count of its own beyond its three
// labels. It finds the crossing of septum and wall lines, then leaves the position to
// constructGateB.
bool GateLocator::placeMethodB(RecordMap newSegments, Labels newLabels, LabelNames newLabelNames,
                               NamedContours newContours, int32_t width, int32_t height,
                               GatePlacement* placement, bool active, float spacing) {
    methodBActive = active;
    load(newSegments, newLabels, newLabelNames, newContours, width, height);

    if (containsAll(labels, {kLvot}, structureCount, 1)) {
        if (structureCount < 3) return false;
        way = Way::MethodBTract;
        const cv::RotatedRect r = rectangleOf(contours[kTractName]);
        return writePosition(r.center.x + 2.0f, r.center.y + 3.0f, placement);
    }
    if (!containsAll(labels, {kAml, kAorticWall, kAntSeptum}, structureCount, 3)) return false;
    way = Way::MethodBWall;
    const cv::RotatedRect s = rectangleOf(contours[kAnteriorSeptumName]);
    const cv::RotatedRect a = rectangleOf(contours[kWallName]);
    cv::Point2f c[4];
    a.points(c);
    const float tS = tanOfDegrees(s.angle);
    // A septum line of slope 0 is the horizontal through the rectangle's centre.
    const float bS = tS != 0.0f ? s.center.y - s.center.x * tS : s.center.y;
    // An axis-parallel edge ends the call successfully with the placement unchanged. Past this
    // line kA is neither 0 nor a division by zero, which constructGateB needs when it divides by
    // kA.
    if (c[0].x == c[1].x || c[0].y == c[1].y) return true;
    const float kA = (c[0].y - c[1].y) / (c[0].x - c[1].x);
    const float bA = c[1].y - kA * c[1].x;
    const auto fw = static_cast<float>(imageWidth);
    const cv::Point q = crossingOf({0.0f, bS}, {fw, fw * tS + bS}, {0.0f, bA}, {fw, fw * kA + bA});
    if (q == cv::Point(0, 0)) return false;
    return constructGateB(q, a, kA, bA, spacing, placement);
}

// Chooses between two constructions by the wall rectangle's angle. The crossing q is used on the
// leaflet route only; the other route finds its own crossing r.
bool GateLocator::constructGateB(cv::Point q, const cv::RotatedRect& a, float kA, float bA, float spacing,
                                 GatePlacement* placement) {
    const float t2 = tanOfDegrees(90.0f - a.angle);
    const auto fw = static_cast<float>(imageWidth);
    if (t2 == 0.0f) {
        // Replaces the MethodBWall that placeMethodB has already recorded.
        way = Way::MethodBLeaflet;
        const cv::RotatedRect m = rectangleOf(contours[kLeafletName]);
        cv::Point2f d[4];
        m.points(d);
        const float tM = tanOfDegrees(m.angle);
        const float bM = d[1].y - tM * d[1].x;
        const cv::Mat mask = cv::Mat::zeros(imageHeight, imageWidth, CV_8UC1);
        cv::Point i(0, 0);
        if (const auto line =
                orbelin::drawableSegment({0.0f, bM}, {fw, fw * tM + bM}, imageWidth, imageHeight))
            outlineCrossing(mask, line->first, line->second, contours[kWallName], i);
        // Without the second crossing there is no bisector.
        if (i == cv::Point(0, 0)) return false;
        const int64_t dy = static_cast<int64_t>(i.y) - q.y, dx = static_cast<int64_t>(i.x) - q.x;
        const auto mx = static_cast<int32_t>((static_cast<int64_t>(i.x) + q.x) / 2);
        const auto my = static_cast<int32_t>((static_cast<int64_t>(i.y) + q.y) / 2);
        // A horizontal bisector: the gate is the midpoint.
        if (dx == 0) return writePosition(mx, my, placement);
        // A vertical one (integer slope 0) has no row to offer.
        if (dy / dx == 0) return false;
        // The slope is an integer quotient, so dy = 50 over dx = 20 counts as 2, not 2.5. The test
        // above leaves a magnitude of at least 1, so -1 / k is defined.
        const auto k = static_cast<float>(dy / dx);
        const float kP = -1.0f / k;
        const float bP = static_cast<float>(my) - static_cast<float>(mx) * kP;
        const float sine = std::sin(std::atan(kP));
        const auto n = gateDistance(spacing);
        if (!n) return false;
        // Moves n pixels along the bisector from the midpoint. With k = 2, midpoint (100, 80) and
        // n = 16, kP is -0.5, the sine about -0.447 and bP 130; the column is 107.16, so 107, and
        // the row 76.5, so 76.
        const auto x = orbelin::truncateToInt32(static_cast<float>(mx) - static_cast<float>(*n) * sine);
        if (!x) return false;
        return writePosition(*x, bP - (1.0f / k) * static_cast<float>(*x), placement);
    }
    const float bC = a.center.y - a.center.x * t2;
    const cv::Point r = crossingOf({0.0f, bC}, {fw, fw * t2 + bC}, {0.0f, bA}, {fw, fw * kA + bA});
    if (r == cv::Point(0, 0)) return false;
    const float kR = -1.0f / kA;
    const float bR = static_cast<float>(r.y) - static_cast<float>(r.x) * kR;
    const auto n = gateDistance(spacing);
    if (!n) return false;
    // The column shift that makes a step of length n along slope kR. With kA = 2, r = (100, 80)
    // and n = 16, kR is -0.5, d about 14.31 and the column 85; bR is 130, so the row is 87.5,
    // stored as 87. The shift always goes towards smaller columns.
    const double d = std::sqrt(static_cast<double>(*n) * *n / (static_cast<double>(kR) * kR + 1.0));
    const auto x = orbelin::truncateToInt32(static_cast<double>(r.x) - d);
    if (!x) return false;
    return writePosition(*x, bR - (1.0f / kA) * static_cast<float>(*x), placement);
}

}  // namespace orbelin_reference
