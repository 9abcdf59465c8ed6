#include "entry/structure_table.h"

#include "core/contour_moments.h"
#include "core/truncation.h"

#include <opencv2/imgproc.hpp>

namespace orbelin {

const Name kBasalSeptumName = "\xca\xd2\xbc\xe4\xb8\xf4\xbb\xf9\xb5\xd7\xb6\xce";
const Name kMitralLeafletAnteriorName = "\xb6\xfe\xbc\xe2\xb0\xea\xc7\xb0\xd2\xb6";
const Name kOutflowTractName = "\xd7\xf3\xca\xd2\xc1\xf7\xb3\xf6\xb5\xc0";
const Name kAorticSinusWallName = "\xd6\xf7\xb6\xaf\xc2\xf6\xf1\xbc\xb2\xbf\xcd\xe2\xb1\xda";
const Name kBasalAnteriorSeptumName = "\xc7\xb0\xbc\xe4\xb8\xf4\xbb\xf9\xb5\xd7\xb6\xce";

namespace {

LabelNames structureTable() {
    return {
        {kBasalSeptum, kBasalSeptumName},
        {kMitralLeafletAnterior, kMitralLeafletAnteriorName},
        {kOutflowTract, kOutflowTractName},
        {kAorticSinusWall, kAorticSinusWallName},
        {kInteratrialSeptum, "\xb7\xbf\xbc\xe4\xb8\xf4"},
        {kBasalAnteriorSeptum, kBasalAnteriorSeptumName},
        {kAnteriorWall, "\xd7\xf3\xca\xd2\xc7\xb0\xb1\xda\xbb\xf9\xb5\xd7\xb6\xce"},
        {kAtrialAnteriorWall, "\xd7\xf3\xb7\xbf\xc7\xb0\xb1\xda"},
        {kMitralValve, "\xb6\xfe\xbc\xe2\xb0\xea"},
    };
}

}  // namespace

Structures buildStructures(const std::vector<SegmentRecord>& records, const OutlinePoint* points) {
    Structures s;
    s.labelNames = structureTable();
    const auto count = static_cast<int32_t>(records.size());
    for (int32_t i = 0; i < count; ++i) {
        s.segments[i] = records[static_cast<size_t>(i)];
        s.labels.push_back(records[static_cast<size_t>(i)].label);
    }
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = s.segments[i].pointCount;
        PointSet set(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) {
            const OutlinePoint& p = points[offset + j];
            set[static_cast<size_t>(j)] = cv::Point(p.x, p.y);
        }
        offset += n;
        // An id outside the table gains an entry with the empty name here.
        const Name& name = s.labelNames[s.segments[i].label];
        s.contours[name] = std::move(set);
    }
    return s;
}

std::optional<cv::Point> centroidOf(const PointSet& outline) {
    if (outline.empty()) return std::nullopt;
    const FirstMoments m = firstMomentsOf(outline);
    if (m.m00 == 0.0) return std::nullopt;
    const auto x = truncateToInt32(m.m10 / m.m00);
    const auto y = truncateToInt32(m.m01 / m.m00);
    if (!x || !y) return std::nullopt;
    return cv::Point(*x, *y);
}

VisitedCentroid visitedCentroid(Structures& s, const Name& name) {
    VisitedCentroid found;
    const auto bound = static_cast<int32_t>(s.contours.size());
    // The lookups are the walk's own: they may add the entries it would add.
    for (int32_t i = 0; i < bound; ++i) {
        const Name& visited = s.labelNames[s.segments[i].label];
        (void)s.contours[visited];
        found.visited = found.visited || visited == name;
    }
    if (found.visited) found.centre = centroidOf(s.contours[name]);
    return found;
}

}  // namespace orbelin
