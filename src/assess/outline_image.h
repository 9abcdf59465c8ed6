#pragma once
// Whether the frame and the outlines belong together, from the pixels: a
// sector of echo data, outlines inside it, grey values that follow them,
// outlines big enough to be structures. The score does not ask any of this:
// it rates the placement on whatever frame and outlines it is given.
#include "assess/frame_grey.h"
#include "assess/sector.h"
#include "assess/warnings.h"
#include "entry/structure_table.h"

#include <opencv2/core/mat.hpp>

#include <vector>

namespace orbelin_assess {

// An outline with fewer points encloses no area.
constexpr int kLeastOutlinePoints = 3;
// The smallest structure outlined, the anterior mitral leaflet, is about
// 2 mm thick and 20 mm long in an adult: 40 mm^2. An outline enclosing a
// quarter of that is no structure.
constexpr double kLeastStructureAreaMm2 = 10.0;
// More than this share of the outlined pixels outside the sector.
constexpr double kMostOutsideShare = 0.5;
// Tissue (septum, walls, leaflets) echoes brighter than what surrounds it,
// the blood in the outflow tract darker: by at least this many grey levels
// (of 255) between the mean inside the outline and the mean around it.
constexpr int kLeastContrast = 10;
// "Around": the rest of the outline's bounding rectangle grown by this much
// on every side (within the frame), kept between the two pixel bounds.
constexpr double kSurroundMm = 3.0;
constexpr int kLeastSurroundPx = 2;
constexpr int kMostSurroundPx = 32;

// The warnings about the frame and the outlines of the structures with ids
// 1 to 9 (others are no structures; an outline with a point outside the
// frame makes the library's call fail and is not measured):
// - no_sector_found: no fan was found in the frame's pixels;
// - outlines_outside_sector: more than kMostOutsideShare of the pixels the
//   outlines enclose (theirs included) lie outside the fan found (or the
//   DICOM region, without a fan);
// - outlines_off_image: of the outlines judged (tissue: labels 1, 2, 5, 6,
//   7, 8; blood: 3; not the aortic root, 4, nor the mitral valve, 9, which
//   enclose both), more than half do not have the contrast kLeastContrast
//   the right way round;
// - outlines_shifted: the outlines judged would follow the grey values far
//   better all moved by one shift (outline_shift.h; not looked for when the
//   pixel size is implausible);
// - outline_too_small: an outline of fewer than kLeastOutlinePoints points,
//   or, with a plausible pixel size, enclosing (its own pixels included)
//   less than kLeastStructureAreaMm2.
// `grey` is the frame's grey picture; `pixelSizePlausible` whether
// pixelSizeWarning let `centimetresPerPixel` pass.
std::vector<Warning> outlineImageWarnings(const FrameGrey& grey, const SectorFinding& sector,
                                          const orbelin::Structures& s, double centimetresPerPixel,
                                          bool pixelSizePlausible);

}  // namespace orbelin_assess
