#pragma once
// The caller's records rebuilt as named point sets: the four containers every
// later step of a call works with.
#include "orbelin.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelin {

// Structure names are GBK-encoded byte strings, ordered and compared as bytes.
using Name = std::string;
using LabelNames = std::map<int32_t, Name>;
using RecordMap = std::map<int32_t, SegmentRecord>;
using Labels = std::vector<int32_t>;
using PointSet = std::vector<cv::Point>;
using NamedContours = std::map<Name, PointSet>;

enum Label : int32_t {
    kBasalSeptum = ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM,
    kMitralLeafletAnterior = ORBELIN_LABEL_ANTERIOR_MITRAL_LEAFLET,
    kOutflowTract = ORBELIN_LABEL_LV_OUTFLOW_TRACT,
    kAorticSinusWall = ORBELIN_LABEL_AORTIC_SINUS_OUTER_WALL,
    kInteratrialSeptum = ORBELIN_LABEL_INTERATRIAL_SEPTUM,
    kBasalAnteriorSeptum = ORBELIN_LABEL_BASAL_ANTERIOR_SEPTUM,
    kAnteriorWall = ORBELIN_LABEL_BASAL_LV_ANTERIOR_WALL,
    kAtrialAnteriorWall = ORBELIN_LABEL_LA_ANTERIOR_WALL,
    kMitralValve = ORBELIN_LABEL_MITRAL_VALVE,
};

// Stored names of the structures, as the host's segmentation model knows them.
extern const Name kBasalSeptumName;            // 室间隔基底段
extern const Name kMitralLeafletAnteriorName;  // 二尖瓣前叶
extern const Name kOutflowTractName;           // 左室流出道
extern const Name kAorticSinusWallName;        // 主动脉窦部外壁
extern const Name kBasalAnteriorSeptumName;    // 前间隔基底段

struct Structures {
    LabelNames labelNames;
    RecordMap segments;
    Labels labels;
    NamedContours contours;
    // The outflow tract's minimum-area rectangle once a step of this call has
    // measured it: the later steps read it rather than measure it again.
    std::optional<cv::RotatedRect> tractRect;
};

// Builds the containers from `records` and the points they own. The caller
// has checked every point count (none negative, the total within int32).
Structures buildStructures(const std::vector<SegmentRecord>& records, const OutlinePoint* points);

// Centre of the area a closed outline encloses, truncated toward zero. None
// when the outline encloses no area or the centre has no int32 coordinates.
std::optional<cv::Point> centroidOf(const PointSet& outline);

// The centroid the names get when they are visited record by record up to
// the number of distinct names (so with repeated labels the last records are
// not visited), for one name: whether the walk reaches it, and its centroid
// if so. Only that name's outline is measured.
struct VisitedCentroid {
    bool visited = false;
    std::optional<cv::Point> centre;
};
VisitedCentroid visitedCentroid(Structures& structures, const Name& name);

}  // namespace orbelin
