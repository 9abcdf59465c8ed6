#pragma once
// Warnings: a stable code for programs and one sentence for a person.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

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

}  // namespace orbelin_assess
