#include "gate/inputs/pixel_spacing.h"

#include "gate/common/input_error.h"
#include "gate/common/text_format.h"

#include <algorithm>
#include <cmath>

namespace orbelin_gate {

namespace {

// The two are the same size written twice when they differ by less than this.
constexpr double kAgreement = 1e-3;

std::string number(double v) { return formatted("%g", v); }

}  // namespace

double resolveSpacing(const SpacingSources& sources, const std::vector<OutlinePoint>& points,
                      std::optional<double> declared, const std::string& missing) {
    if (sources.option) return *sources.option;
    const RegionCalibration* c = sources.calibration;
    if (c && (c->hasSequence || !declared)) {
        const double calibrated = calibratedSpacing(*c, points);
        if (declared && std::fabs(*declared - calibrated) > kAgreement * std::max(calibrated, std::fabs(*declared)))
            throw InputError("the structures' pixel_spacing " + number(*declared) + " disagrees with the " +
                             number(calibrated) + " cm of '" + c->file +
                             "''s region calibration; give --pixel-spacing to choose");
        return calibrated;
    }
    if (declared) return *declared;
    throw InputError(missing);
}

}  // namespace orbelin_gate
