#include "gate/inputs/pixel_spacing.h"

#include "gate/common/input_error.h"
#include "gate/common/physical_units.h"
#include "gate/common/text_format.h"

#include <algorithm>
#include <cmath>

namespace orbelin_gate {

namespace {

// The two are the same size written twice when they differ by less than this.
constexpr double kAgreement = 1e-3;
// Pixel Spacing and Imager Pixel Spacing: row spacing, then column spacing.
constexpr size_t kPlaneSpacingValues = 2;

std::string number(double v) { return formatted("%g", v); }

// Centimetres per pixel from a pair of millimetre spacings, or a complaint.
double planeSpacing(const std::vector<double>& mm, const std::string& file, const char* attribute) {
    const std::string where = "'" + file + "''s " + attribute;
    const char* const ask = "; give --pixel-spacing (cm per pixel)";
    if (mm.size() != kPlaneSpacingValues)
        throw InputError(where + " has " + std::to_string(mm.size()) + " values, not a row and a column spacing" + ask);
    const double rows = mm[0], columns = mm[1];
    if (!validSpacing(rows) || !validSpacing(columns))
        throw InputError(where + " is " + number(rows) + "\\" + number(columns) + " mm, not a pixel size" + ask);
    if (std::fabs(rows - columns) > kSquarePixelTolerance * std::max(rows, columns))
        throw InputError(where + " gives pixels of " + number(columns) + " x " + number(rows) +
                         " mm, not square, and the library takes one pixel size" + ask);
    return 0.5 * (rows + columns) / kMillimetresPerCentimetre;
}

// Two pixel sizes that are not one size written twice.
bool disagree(double a, double b) { return std::fabs(a - b) > kAgreement * std::max(std::fabs(a), std::fabs(b)); }

ResolvedSpacing agreeing(ResolvedSpacing found, std::optional<double> declared, const RegionCalibration& c) {
    if (declared && disagree(*declared, found.cm))
        throw InputError("the structures' pixel_spacing " + number(*declared) + " disagrees with the " +
                         number(found.cm) + " cm of '" + c.file + "''s " + spacingSourceName(found.source) +
                         "; give --pixel-spacing to choose");
    return found;
}

}  // namespace

std::optional<std::string> optionOverridesCalibration(double optionCm, const RegionCalibration& c) {
    std::optional<ResolvedSpacing> own;
    try {
        std::string whyNone;
        // No outline points: every region holds them, and the smallest is taken.
        if (const UltrasoundRegion* region = regionHolding(c, {}, whyNone))
            own = ResolvedSpacing{regionSpacing(c, *region), SpacingSource::UltrasoundRegion};
        else if (!c.pixelSpacingMm.empty())
            own = ResolvedSpacing{planeSpacing(c.pixelSpacingMm, c.file, "Pixel Spacing (0028,0030)"),
                                  SpacingSource::PixelSpacing};
        else if (!c.imagerPixelSpacingMm.empty())
            own = ResolvedSpacing{planeSpacing(c.imagerPixelSpacingMm, c.file, "Imager Pixel Spacing (0018,1164)"),
                                  SpacingSource::ImagerPixelSpacing};
    } catch (const InputError&) {
        return std::nullopt;  // a calibration that gives no size has nothing to disagree with
    }
    if (!own || !disagree(optionCm, own->cm)) return std::nullopt;
    return "--pixel-spacing " + number(optionCm) + " cm per pixel overrides the " + number(own->cm) +
           " cm per pixel of '" + c.file + "''s " + spacingSourceName(own->source);
}

ResolvedSpacing resolveSpacing(const SpacingSources& sources, const std::vector<OutlinePoint>& points,
                               std::optional<double> declared, const std::string& missing) {
    if (sources.option) return {*sources.option, SpacingSource::Option};
    if (const RegionCalibration* c = sources.calibration) {
        std::string whyNone;
        if (const UltrasoundRegion* region = regionHolding(*c, points, whyNone))
            return agreeing({regionSpacing(*c, *region), SpacingSource::UltrasoundRegion}, declared, *c);
        if (!c->pixelSpacingMm.empty())
            return agreeing({planeSpacing(c->pixelSpacingMm, c->file, "Pixel Spacing (0028,0030)"),
                             SpacingSource::PixelSpacing},
                            declared, *c);
        if (!c->imagerPixelSpacingMm.empty())
            return agreeing({planeSpacing(c->imagerPixelSpacingMm, c->file, "Imager Pixel Spacing (0018,1164)"),
                             SpacingSource::ImagerPixelSpacing},
                            declared, *c);
        // Regions that do not hold the structures say the outlines or the
        // file are wrong; the structures' own value would hide that.
        if (c->hasSequence || !declared) throw InputError(whyNone);
    }
    if (declared) return {*declared, SpacingSource::Structures};
    throw InputError(missing);
}

}  // namespace orbelin_gate
