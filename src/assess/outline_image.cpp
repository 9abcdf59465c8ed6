#include "assess/outline_image.h"

#include "assess/outline_contrast.h"
#include "assess/outline_shift.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace orbelin_assess {

namespace {

constexpr double kMillimetresPerCentimetre = 10.0;
constexpr int32_t kFirstLabelId = 1;
constexpr int32_t kLastLabelId = 9;

// What the grey values inside an outline should do against its surroundings.
enum class Echo { kBrighter, kDarker, kEither };

Echo echoOf(int32_t label) {
    switch (label) {
        case orbelin::kOutflowTract: return Echo::kDarker;  // blood
        // The aortic root's outline holds its wall and its lumen, the mitral
        // valve's its leaflets and the orifice between them.
        case orbelin::kAorticSinusWall:
        case orbelin::kMitralValve: return Echo::kEither;
        default: return Echo::kBrighter;  // septum, walls, leaflet
    }
}

bool insideFrame(const orbelin::PointSet& outline, const FrameGrey& grey) {
    return std::all_of(outline.begin(), outline.end(), [&](const cv::Point& p) {
        return p.x >= 0 && p.y >= 0 && p.x < grey.cols() && p.y < grey.rows();
    });
}

int surroundPixels(double centimetresPerPixel) {
    // Written so that a NaN or infinite quotient lands on a bound.
    const double px = kSurroundMm / (centimetresPerPixel * kMillimetresPerCentimetre);
    if (!(px >= kLeastSurroundPx)) return kLeastSurroundPx;
    if (!(px <= kMostSurroundPx)) return kMostSurroundPx;
    return static_cast<int>(px + 0.5);
}

// The pixels of row `y` from x0 to x1 inside the sector: within the DICOM
// region (when there is one) and the fan (when one was found).
Span sectorSpan(const SectorFinding& sector, int y, int x0, int x1) {
    if (sector.region) {
        const cv::Rect& r = *sector.region;
        if (y < r.y || y >= r.y + r.height) return {x0, x0 - 1};
        x0 = std::max(x0, r.x);
        x1 = std::min(x1, r.x + r.width - 1);
    }
    return sector.fan ? insideSpan(*sector.fan, y, x0, x1) : Span{x0, x1};
}

// Of the pixels the outline encloses, those outside the sector: a run's
// pixels in it are those of one stretch of its row.
int64_t outsideSector(const OutlineContrast& c, const SectorFinding& sector) {
    if (!sector.fan && !sector.region) return 0;
    int64_t outside = 0;
    for (const OutlineContrast::Run& r : c.runs()) {
        const Span span = sectorSpan(sector, r.y, r.x0, r.x1 - 1);
        outside += (r.x1 - r.x0) - std::max(0, span.last - span.first + 1);
    }
    return outside;
}

bool followsImage(Echo echo, double contrast) {
    return echo == Echo::kBrighter ? contrast >= kLeastContrast : -contrast >= kLeastContrast;
}

}  // namespace

std::vector<Warning> outlineImageWarnings(const FrameGrey& grey, const SectorFinding& sector,
                                          const orbelin::Structures& s, double centimetresPerPixel,
                                          bool pixelSizePlausible) {
    std::vector<Warning> warnings;
    if (grey.empty()) return warnings;
    if (!sector.fan) warnings.push_back(noSectorWarning(sector.region.has_value()));

    const int surround = surroundPixels(centimetresPerPixel);
    const double mmPerPixel = centimetresPerPixel * kMillimetresPerCentimetre;
    const double mm2PerPixel = mmPerPixel * mmPerPixel;
    orbelin::PolygonFillScratch scratch;
    GreySums sums(grey);
    // The outlines the shift search fits, kept for it.
    std::vector<std::unique_ptr<OutlineContrast>> kept;
    std::vector<FittedOutline> fitted;
    int64_t enclosed = 0, outside = 0;
    std::vector<int32_t> judged, offImage;
    std::vector<std::string> tooSmall;
    std::vector<int32_t> seen;
    for (const int32_t label : s.labels) {
        if (label < kFirstLabelId || label > kLastLabelId) continue;
        if (std::find(seen.begin(), seen.end(), label) != seen.end()) continue;
        seen.push_back(label);
        const auto name = s.labelNames.find(label);
        const auto found = name == s.labelNames.end() ? s.contours.end() : s.contours.find(name->second);
        if (found == s.contours.end()) continue;
        const orbelin::PointSet& outline = found->second;
        const std::string which = std::to_string(label);
        if (outline.size() < static_cast<std::size_t>(kLeastOutlinePoints)) {
            tooSmall.push_back(which + " (" + std::to_string(outline.size()) +
                               (outline.size() == 1 ? " point)" : " points)"));
            continue;
        }
        if (!insideFrame(outline, grey)) continue;
        auto made = std::make_unique<OutlineContrast>(outline, surround, scratch);
        const OutlineContrast& c = *made;
        enclosed += c.enclosed();
        outside += outsideSector(c, sector);
        const double areaMm2 = static_cast<double>(c.enclosed()) * mm2PerPixel;
        if (pixelSizePlausible && areaMm2 < kLeastStructureAreaMm2) {
            char area[32];
            std::snprintf(area, sizeof area, " (%.1f mm^2)", areaMm2);
            tooSmall.push_back(which + area);
        }
        const Echo echo = echoOf(label);
        const auto contrast = c.contrastAt({0, 0}, sums);
        if (echo == Echo::kEither || !contrast) continue;
        judged.push_back(label);
        fitted.push_back({&c, echo == Echo::kBrighter ? 1 : -1});
        kept.push_back(std::move(made));
        if (!followsImage(echo, *contrast)) offImage.push_back(label);
    }
    if (enclosed > 0 && static_cast<double>(outside) > kMostOutsideShare * static_cast<double>(enclosed))
        warnings.push_back(outlinesOutsideSectorWarning(static_cast<double>(outside) / static_cast<double>(enclosed)));
    if (!judged.empty() && 2 * offImage.size() > judged.size())
        warnings.push_back(outlinesOffImageWarning(offImage, judged.size(), kLeastContrast));
    // Moved outlines are looked for only at a pixel size that gives millimetres.
    if (pixelSizePlausible)
        if (const auto fit = bestShift(fitted, sums, mmPerPixel); fit && looksShifted(*fit, mmPerPixel))
            warnings.push_back(outlinesShiftedWarning(fit->shift.x * mmPerPixel, fit->shift.y * mmPerPixel,
                                                      fit->given, fit->best));
    if (!tooSmall.empty())
        warnings.push_back(outlineTooSmallWarning(tooSmall, kLeastOutlinePoints, kLeastStructureAreaMm2));
    return warnings;
}

}  // namespace orbelin_assess
