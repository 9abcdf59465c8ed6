#include "gate/inputs/ultrasound_regions.h"

#include "gate/common/input_error.h"
#include "gate/common/text_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orbelin_gate {

namespace {

constexpr int kSpatial2D = 1;
constexpr int kDataTissue = 1;
constexpr int kUnitsCm = 3;

const char* const kAsk = "; give --pixel-spacing (cm per pixel)";

std::string unitName(int code) {
    static const std::array<const char*, 13> kNames = {
        "no unit", "percent", "dB", "cm", "seconds", "hertz", "dB/s",
        "cm/s", "cm^2", "cm^2/s", "cm^3", "cm^3/s", "degrees"};
    if (code >= 0 && code < static_cast<int>(kNames.size())) return kNames[static_cast<size_t>(code)];
    return "unit code " + std::to_string(code);
}

std::string number(double v) { return formatted("%g", v); }

struct Span {
    long minX = std::numeric_limits<long>::max(), minY = std::numeric_limits<long>::max();
    long maxX = std::numeric_limits<long>::min(), maxY = std::numeric_limits<long>::min();
    bool empty() const { return minX > maxX; }
    std::string str() const {
        return "x " + std::to_string(minX) + " to " + std::to_string(maxX) + ", y " + std::to_string(minY) +
               " to " + std::to_string(maxY);
    }
};

Span spanOf(const std::vector<OutlinePoint>& points) {
    Span s;
    for (const OutlinePoint& p : points) {
        s.minX = std::min<long>(s.minX, p.x);
        s.maxX = std::max<long>(s.maxX, p.x);
        s.minY = std::min<long>(s.minY, p.y);
        s.maxY = std::max<long>(s.maxY, p.y);
    }
    return s;
}

bool hasBounds(const UltrasoundRegion& r) { return r.minX && r.minY && r.maxX && r.maxY; }

std::string boundsText(const UltrasoundRegion& r) {
    return "(" + std::to_string(*r.minX) + ", " + std::to_string(*r.minY) + ")-(" + std::to_string(*r.maxX) +
           ", " + std::to_string(*r.maxY) + ")";
}

bool holds(const UltrasoundRegion& r, const Span& s) {
    return s.empty() || (*r.minX <= s.minX && s.maxX <= *r.maxX && *r.minY <= s.minY && s.maxY <= *r.maxY);
}

double area(const UltrasoundRegion& r) {
    return static_cast<double>(*r.maxX - *r.minX + 1) * static_cast<double>(*r.maxY - *r.minY + 1);
}

double delta(const std::optional<double>& d, const std::optional<int>& units, const char* axis,
             const std::string& where) {
    if (!units) throw InputError(where + " has no PhysicalUnits" + axis + "Direction" + kAsk);
    if (*units != kUnitsCm)
        throw InputError(where + " is calibrated in " + unitName(*units) + " along " + axis + ", not cm" + kAsk);
    if (!d) throw InputError(where + " has no PhysicalDelta" + axis + kAsk);
    if (!std::isfinite(*d) || *d <= 0.0)
        throw InputError(where + " has PhysicalDelta" + axis + " " + number(*d) + ", not a pixel size" + kAsk);
    return *d;
}

// The bounded 2-D tissue regions, or none with `whyNone` saying why.
std::vector<const UltrasoundRegion*> tissueRegions(const RegionCalibration& c, std::string& whyNone) {
    const std::string file = "'" + c.file + "'";
    if (!c.hasSequence) {
        whyNone = file + " has no Sequence of Ultrasound Regions, Pixel Spacing or Imager Pixel Spacing, so no pixel size" + kAsk;
        return {};
    }
    std::vector<const UltrasoundRegion*> tissue;
    for (const UltrasoundRegion& r : c.regions)
        if (r.spatialFormat == kSpatial2D && r.dataType == kDataTissue && hasBounds(r)) tissue.push_back(&r);
    if (tissue.empty())
        whyNone = file + ": none of its " + std::to_string(c.regions.size()) +
                  " ultrasound regions is a bounded 2-D tissue image" + kAsk;
    return tissue;
}

}  // namespace

void requireSomePixelSize(const RegionCalibration& c) {
    if (!c.pixelSpacingMm.empty() || !c.imagerPixelSpacingMm.empty()) return;
    std::string whyNone;
    if (tissueRegions(c, whyNone).empty()) throw InputError(whyNone);
}

const UltrasoundRegion* regionHolding(const RegionCalibration& c, const std::vector<OutlinePoint>& points,
                                      std::string& whyNone) {
    const std::string file = "'" + c.file + "'";
    const std::vector<const UltrasoundRegion*> tissue = tissueRegions(c, whyNone);
    if (tissue.empty()) return nullptr;

    const Span span = spanOf(points);
    const UltrasoundRegion* chosen = nullptr;
    for (const UltrasoundRegion* r : tissue)
        if (holds(*r, span) && (!chosen || area(*r) < area(*chosen))) chosen = r;
    if (!chosen) {
        std::string bounds;
        for (const UltrasoundRegion* r : tissue) bounds += (bounds.empty() ? "" : ", ") + boundsText(*r);
        whyNone = file + ": no 2-D tissue region holds the structures (they reach " + span.str() +
                  "; the regions are " + bounds + ")" + kAsk;
    }
    return chosen;
}

std::optional<RegionGeometry> regionGeometry(const RegionCalibration& c, const std::vector<OutlinePoint>& points) {
    std::string whyNone;
    const UltrasoundRegion* r = regionHolding(c, points, whyNone);
    if (!r) return std::nullopt;
    RegionGeometry g{*r->minX, *r->minY, *r->maxX, *r->maxY, std::nullopt, std::nullopt};
    if (r->referenceX && r->referenceY) {
        g.referenceX = static_cast<double>(*r->minX + *r->referenceX);
        g.referenceY = static_cast<double>(*r->minY + *r->referenceY);
    }
    return g;
}


double regionSpacing(const RegionCalibration& c, const UltrasoundRegion& region) {
    const std::string where = "'" + c.file + "'s region " + boundsText(region);
    const double dx = delta(region.deltaX, region.unitsX, "X", where);
    const double dy = delta(region.deltaY, region.unitsY, "Y", where);
    if (std::fabs(dx - dy) > kSquarePixelTolerance * std::max(dx, dy))
        throw InputError(where + " has pixels of " + number(dx) + " x " + number(dy) +
                         " cm, not square, and the library takes one pixel size" + kAsk);
    return 0.5 * (dx + dy);
}

}  // namespace orbelin_gate
