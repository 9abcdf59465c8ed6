#pragma once
// Warnings: a stable code for programs and one sentence for a person.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orbelin_assess {

struct Warning {
    std::string code;
    std::string message;
};

// Echo views are between these depths (rows x pixel size), in centimetres.
constexpr double kShallowestViewCm = 2.0;
constexpr double kDeepestViewCm = 40.0;

// A pixel size that makes the frame shallower or deeper than any echo view,
// with the unit slip that would explain it.
std::optional<Warning> pixelSizeWarning(double centimetresPerPixel, int32_t rows);

// Label values that are no structure id (1 to 9).
Warning unknownLabelsWarning(const std::set<int32_t>& labels);

// Labels that do not look like structure ids at all; `evidence` says why.
Warning labelsNotIdsWarning(const std::string& evidence);

Warning outsideFrameWarning(int32_t x, int32_t y, int32_t width, int32_t height);
Warning outsideSectorWarning();
Warning outsideTractWarning(double marginMm);
Warning angleWarning(double angleDeg, double limitDeg);
Warning apexOffReferenceWarning(double offsetPx);
// A gate `distanceMm` from the aortic valve (positive on the ventricular
// side) whose sample volume of `gateLengthMm` misses the guideline's
// `nearestMm` to `farthestMm`.
Warning valveDistanceWarning(double distanceMm, double nearestMm, double farthestMm, double gateLengthMm);

// Frames and outlines that do not belong together (assess/outline_image.h
// and assess/structure_set.h say when each is given).
Warning noSectorWarning(bool regionGiven);
Warning outlinesOutsideSectorWarning(double outsideShare);
// `labels`: those whose outlines the grey values do not follow, of `judged`.
Warning outlinesOffImageWarning(const std::vector<int32_t>& labels, std::size_t judged, int contrast);
// The outlines fit the frame's grey values best moved by (dxMm, dyMm) (x to
// the right, y down), with a mean contrast `best` there against `given`.
Warning outlinesShiftedWarning(double dxMm, double dyMm, double given, double best);
// One entry per small outline: "3 (1 point)", "2 (4.1 mm^2)".
Warning outlineTooSmallWarning(const std::vector<std::string>& outlines, int leastPoints, double leastAreaMm2);
// `asIds`: the labels numbered from 1.
Warning shiftedLabelsWarning(const std::set<int32_t>& asIds);
Warning unrelatedStructuresWarning(const std::set<int32_t>& labels, const char* method, const char* view,
                                   const std::set<int32_t>& viewLabels);

}  // namespace orbelin_assess
