#pragma once
// A recording's fan, found once: whether a later frame's pixels still fit a
// fan found before, so that the frame is measured from it instead of
// searched again. In a recording the fan does not move, but the speckle at
// its edges does, and each frame's own search would wobble its apex by a
// fraction of a pixel from frame to frame.
#include "assess/frame_grey.h"
#include "assess/sector.h"
#include "orbelin_assess.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

namespace orbelin_assess {

// How far (pixels) a row's cleaned echo data may end from where the held
// fan puts its edge. The speckle moves the edge pixels of a recording's
// frames by up to 4 pixels (the committed side-view loop, at the rows
// checked); a fan moved, or opened, by more than this at those rows is
// searched again. 5 pixels of 0.3 mm move the apex by 1.5 mm at most.
constexpr int kHeldSectorTolerancePx = 5;
// The same along the radius at the rim. The radius is the distance all but
// the farthest 0.1 % of the fan's pixels reach, which a trace or a mark
// joined to the rim pushes out by a few pixels; another depth moves the rim
// by far more (a centimetre of a 15 cm view: over 25 pixels of 400).
constexpr int kHeldRimTolerancePx = 6;

// Whether the cleaned echo data of `grey` within `bounds` (as findSector
// cleans it) still ends, on a few rows down the fan's edges and across its
// rim, within kHeldSectorTolerancePx of where `held` puts the fan's edges
// and rim. A row's ends are the nearest changes from no echo to echo there:
// dark pools inside the fan and text away from its ends do not count.
bool fanUnchanged(const FrameGrey& grey, const cv::Rect& bounds, const Sector& held);

// Whether a sector handed in is one the check can measure: finite, both
// edges running downwards, a positive radius, all within kMostSectorPx.
constexpr double kMostSectorPx = 1e7;
bool measurableSector(const Sector& s);

// A sector in the C interface's layout, and back.
Sector sectorOf(const OrbelinAssessSector& s);
OrbelinAssessSector sectorStruct(const Sector& s);

}  // namespace orbelin_assess
