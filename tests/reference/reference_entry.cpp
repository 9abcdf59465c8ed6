// The call: entry checks, structures, selection with the order check, the
// placement run and the score run.
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <stdexcept>

#include "core/truncation.h"
#include "reference/reference_locator.h"
#include "reference/reference_post_process.h"

namespace orbelin_reference {

// Runs one whole call against the reference pipeline. referencePostProcess rejects unreadable
// arguments, buildStructures copies the records into maps, select picks method A or B from the
// labels, and a GateLocator places the gate and, if it succeeds, scores it. The same locator must
// serve both steps, since scoring reads the state that placement left in it. Exceptions thrown on
// the way become a false return.
const Name kSeptumName = "\xca\xd2\xbc\xe4\xb8\xf4\xbb\xf9\xb5\xd7\xb6\xce";
const Name kLeafletName = "\xb6\xfe\xbc\xe2\xb0\xea\xc7\xb0\xd2\xb6";
const Name kTractName = "\xd7\xf3\xca\xd2\xc1\xf7\xb3\xf6\xb5\xc0";
const Name kWallName = "\xd6\xf7\xb6\xaf\xc2\xf6\xf1\xbc\xb2\xbf\xcd\xe2\xb1\xda";
const Name kAnteriorSeptumName = "\xc7\xb0\xbc\xe4\xb8\xf4\xbb\xf9\xb5\xd7\xb6\xce";

// Tells whether the first needleCount wanted labels all occur among the first haystackCount
// searched ones, in whatever order. A label wanted twice may match the same entry twice. The
// counts are not checked against the vectors, so they must not exceed their sizes.
bool containsAll(Labels searched, Labels wanted, int32_t haystackCount, int32_t needleCount) {
    for (int32_t i = 0; i < needleCount; ++i) {
        // An empty haystack skips the search, so the answer is then true, not false.
        if (haystackCount <= 0) continue;
        bool found = false;
        for (int32_t j = 0; j < haystackCount && !found; ++j) found = wanted[i] == searched[j];
        if (!found) return false;
    }
    return true;
}

cv::RotatedRect rectangleOf(const PointSet& points) {
    // Below this bound two coordinates differ by at most 2^31 - 2, which still fits an int. The
    // conversion to double comes before abs because the smallest int has no positive counterpart.
    constexpr int kHullRange = 1 << 30;
    if (points.empty()) throw std::invalid_argument("no rectangle of an empty point set");
    for (const cv::Point& p : points)
        if (std::abs(static_cast<double>(p.x)) >= kHullRange ||
            std::abs(static_cast<double>(p.y)) >= kHullRange)
            throw std::out_of_range("no rectangle of points beyond 2^30");
    return cv::minAreaRect(points);
}

namespace {

struct Structures {
    LabelNames labelNames;
    RecordMap segments;
    Labels labels;
    NamedContours contours;
};

Structures buildStructures(int32_t recordCount, const SegmentRecord* records, const OutlinePoint* points) {
    Structures s;
    s.labelNames = {{kIvs, kSeptumName},
                    {kAml, kLeafletName},
                    {kLvot, kTractName},
                    {kAorticWall, kWallName},
                    {kIas, "\xb7\xbf\xbc\xe4\xb8\xf4"},
                    {kAntSeptum, kAnteriorSeptumName},
                    {kLvAntWall, "\xd7\xf3\xca\xd2\xc7\xb0\xb1\xda\xbb\xf9\xb5\xd7\xb6\xce"},
                    {kLaAntWall, "\xd7\xf3\xb7\xbf\xc7\xb0\xb1\xda"},
                    {kMv, "\xb6\xfe\xbc\xe2\xb0\xea"}};
    for (int32_t i = 0; i < recordCount; ++i) {
        s.segments[i] = records[i];
        s.labels.push_back(records[i].label);
    }
    // The outlines lie end to end in points: with counts 4 and 3 the second record reads entries 4
    // to 6. readable has already bounded the total, so the offset cannot overflow.
    int32_t offset = 0;
    for (int32_t i = 0; i < recordCount; ++i) {
        const int32_t n = s.segments[i].pointCount;
        PointSet set(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) set[j] = cv::Point(points[offset + j].x, points[offset + j].y);
        offset += n;
        // A repeated label replaces the earlier outline, while labels and segments keep both
        // records.
        s.contours[s.labelNames[s.segments[i].label]] = set;
    }
    return s;
}

// None when the outline encloses no area or its centre has no int32 value.
std::optional<cv::Point> centroidOf(const PointSet& outline) {
    if (outline.empty()) return std::nullopt;
    const cv::Moments m = cv::moments(outline, true);
    if (m.m00 == 0.0) return std::nullopt;
    const auto x = orbelin::truncateToInt32(m.m10 / m.m00);
    const auto y = orbelin::truncateToInt32(m.m01 / m.m00);
    if (!x || !y) return std::nullopt;
    return cv::Point(*x, *y);
}

// Image y grows downwards, so the reference centroid must lie strictly above the tract's centre,
// and that above the wall's. Heights 35, 180 and 285 pass; equal heights fail. Without a tract or
// a wall there is nothing to check.
bool verticalOrderHolds(Structures& s, int32_t n) {
    std::map<Name, std::optional<cv::Point>> centroids;
    // The bound is the number of outlines, not of records. With labels kLvot, kLvot, kAorticWall,
    // kAntSeptum there are three outlines, so the last record is not visited.
    for (int32_t i = 0; i < static_cast<int32_t>(s.contours.size()); ++i) {
        const Name name = s.labelNames[s.segments[i].label];
        centroids[name] = centroidOf(s.contours[name]);
    }
    const auto present = [&](int32_t label) { return containsAll(s.labels, {label}, n, 1); };
    if (!present(kLvot) || !present(kAorticWall)) return true;
    const cv::RotatedRect w = rectangleOf(s.contours[kWallName]);
    const cv::RotatedRect l = rectangleOf(s.contours[kTractName]);
    Name reference;
    if (present(kAntSeptum))
        reference = kAnteriorSeptumName;
    else if (present(kAml))
        reference = kLeafletName;
    else
        return false;
    // Never visited: the origin. Visited without a centroid: the check fails.
    cv::Point r(0, 0);
    if (centroids.count(reference)) {
        if (!centroids[reference]) return false;
        r = *centroids[reference];
    }
    const auto ry = static_cast<float>(r.y);
    return l.center.y > ry && w.center.y > l.center.y;
}

// Refused makes the call return false; None is served but places nothing.
enum class Selection { Refused, None, A, B };

Selection select(Structures& s, int32_t n) {
    // The comparison is exact, order included: the same three labels in another order are not
    // refused here.
    if (s.labels == Labels{kIvs, kAml, kIas} || s.labels == Labels{kIvs, kAml} ||
        s.labels == Labels{kIvs, kIas})
        return Selection::Refused;
    if (n == 2) return Selection::Refused;
    const auto present = [&](int32_t a) { return containsAll(s.labels, {a}, n, 1); };
    const auto both = [&](int32_t a, int32_t b) { return containsAll(s.labels, {a, b}, n, 2); };
    Selection m = Selection::None;
    // With a tract, kAntSeptum decides for B even when kIvs is present too.
    if (n >= 3 && present(kLvot)) {
        m = present(kIvs) && !present(kAntSeptum) ? Selection::A : Selection::B;
    } else if (n == 3) {
        if (present(kAorticWall) && both(kIvs, kAml))
            m = Selection::A;
        else if (present(kAorticWall) && both(kAml, kAntSeptum))
            m = Selection::B;
    } else if (n >= 4) {
        // When kIvs, kAorticWall and kAntSeptum are all present, neither test holds and no method
        // is chosen.
        if (both(kIvs, kAorticWall) && !both(kAorticWall, kAntSeptum))
            m = Selection::A;
        else if (both(kAorticWall, kAntSeptum) && !both(kIvs, kAorticWall))
            m = Selection::B;
    }
    if (m == Selection::B && !verticalOrderHolds(s, n)) return Selection::Refused;
    return m;
}

// The library refuses these before reading anything.
bool readable(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height, double pixelSpacing,
              int32_t recordCount, const SegmentRecord* records, const OutlinePoint* points,
              const GatePlacement* placement) {
    // A negative recordCount passes these checks and then behaves like zero records.
    if (!pixels || channels <= 1 || !placement) return false;
    if (recordCount > 0 && !records) return false;
    if (width <= 0 || height <= 0 || channels > CV_CN_MAX) return false;
    if (!std::isfinite(pixelSpacing) || pixelSpacing <= 0.0) return false;
    // The 64-bit sum cannot wrap before the limit check sees it.
    int64_t total = 0;
    for (int32_t i = 0; i < recordCount; ++i) {
        if (records[i].pointCount < 0) return false;
        total += records[i].pointCount;
        if (total > std::numeric_limits<int32_t>::max()) return false;
    }
    return total == 0 || points;
}

}  // namespace

bool referencePostProcess(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height,
                          double pixelSpacing, int32_t recordCount, const SegmentRecord* records,
                          const OutlinePoint* points, GatePlacement* placement) {
    return referencePostProcess(pixels, channels, width, height, pixelSpacing, recordCount, records, points,
                                placement, nullptr);
}

bool referencePostProcess(const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height,
                          double pixelSpacing, int32_t recordCount, const SegmentRecord* records,
                          const OutlinePoint* points, GatePlacement* placement, Way* way) {
    Way ignored;
    Way& taken = way ? *way : ignored;
    // Set before the checks, so the early returns also report Refused.
    taken = Way::Refused;
    if (!readable(pixels, channels, width, height, pixelSpacing, recordCount, records, points, placement))
        return false;
    // Declared outside the try block so that the handler can still read its way.
    GateLocator locator;
    try {
        Structures s = buildStructures(recordCount, records, points);
        // Wraps the caller's pixels without copying, with rows packed end to end. The const_cast
        // is needed by the constructor; the scoring only reads the image.
        const cv::Mat image(height, width, CV_8UC(static_cast<int>(channels)), const_cast<uint8_t*>(pixels));
        const Selection selection = select(s, recordCount);
        if (selection == Selection::Refused) return false;

        taken = Way::NoMethod;
        locator.pixelSpacing = static_cast<float>(pixelSpacing);
        bool placed = false;
        if (selection == Selection::A)
            placed = locator.placeMethodA(s.segments, s.labels, s.labelNames, s.contours, width, height,
                                          placement, true);
        if (selection == Selection::B)
            placed = locator.placeMethodB(s.segments, s.labels, s.labelNames, s.contours, width, height,
                                          placement, true, locator.pixelSpacing);
        taken = locator.way;
        if (placed) {
            const float c = locator.structureSetConfidence();
            ScoreMap scores;
            locator.imageScores(image, scores);
            placement->score =
                selection == Selection::A ? locator.scoreMethodA(c, scores) : locator.scoreMethodB(c, scores);
        }
        return true;
    } catch (...) {
        // A failure before a selection was made stays Refused; a later one reports the way the
        // locator had recorded.
        if (taken != Way::Refused) taken = locator.way;
        return false;
    }
}

}  // namespace orbelin_reference
