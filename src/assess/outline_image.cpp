#include "assess/outline_image.h"

#include "core/point_bounds.h"
#include "core/polygon_fill.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <string>

namespace orbelin_assess {

namespace {

constexpr double kMillimetresPerCentimetre = 10.0;
constexpr int32_t kFirstLabelId = 1;
constexpr int32_t kLastLabelId = 9;

// Pixels of grey values a 32-bit sum holds: 255 each.
constexpr int kMostSummedPixels = 1 << 23;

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

struct Measure {
    int64_t enclosed = 0;  // pixels the outline encloses, its own included
    int64_t outside = 0;   // of them, outside the sector
    std::optional<double> contrast;  // mean grey inside minus mean around
};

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

Measure measure(const FrameGrey& frameGrey, const orbelin::PointSet& outline, int surround, const SectorFinding& sector,
                orbelin::PolygonFillScratch& scratch) {
    // The outline lies inside the frame, so these sums stay in int.
    const orbelin::PointBounds b = orbelin::boundsOf(outline);
    const cv::Rect around = cv::Rect(cv::Point(b.left - surround, b.top - surround),
                                     cv::Point(b.right + surround + 1, b.bottom + surround + 1)) &
                            cv::Rect(0, 0, frameGrey.cols(), frameGrey.rows());
    const cv::Mat& grey = frameGrey.withRows(around.y, around.y + around.height - 1);
    cv::Mat mask(around.size(), CV_8UC1, cv::Scalar(0));
    orbelin::fillPolygon(mask, outline, -around.tl(), 1, scratch);
    const bool sectorKnown = sector.fan || sector.region;
    Measure m;
    // Sums of whole numbers, which any order adds to the same: a row's
    // pixels are summed without a branch, and its pixels in the sector are
    // those of one stretch of it.
    int64_t insideSum = 0, allSum = 0;
    for (int y = 0; y < around.height; ++y) {
        const uint8_t* in = mask.ptr<uint8_t>(y);
        const uint8_t* g = grey.ptr<uint8_t>(around.y + y) + around.x;
        int64_t enclosed = 0;
        for (int from = 0; from < around.width; from += kMostSummedPixels) {
            const int to = std::min(around.width, from + kMostSummedPixels);
            uint32_t inside = 0, all = 0, count = 0;
            for (int x = from; x < to; ++x) {
                inside += static_cast<uint32_t>(in[x] * g[x]);
                all += g[x];
                count += in[x];
            }
            insideSum += inside;
            allSum += all;
            enclosed += count;
        }
        m.enclosed += enclosed;
        if (!sectorKnown) continue;
        const Span span = sectorSpan(sector, around.y + y, around.x, around.x + around.width - 1);
        int64_t inSpan = 0;
        for (int x = span.first - around.x; x <= span.last - around.x; ++x) inSpan += in[x];
        m.outside += enclosed - inSpan;
    }
    const int64_t aroundSum = allSum - insideSum, aroundCount = static_cast<int64_t>(around.area()) - m.enclosed;
    if (m.enclosed > 0 && aroundCount > 0)
        m.contrast = static_cast<double>(insideSum) / static_cast<double>(m.enclosed) -
                     static_cast<double>(aroundSum) / static_cast<double>(aroundCount);
    return m;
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
    const double mm2PerPixel = (centimetresPerPixel * kMillimetresPerCentimetre) *
                               (centimetresPerPixel * kMillimetresPerCentimetre);
    orbelin::PolygonFillScratch scratch;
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
        const Measure m = measure(grey, outline, surround, sector, scratch);
        enclosed += m.enclosed;
        outside += m.outside;
        const double areaMm2 = static_cast<double>(m.enclosed) * mm2PerPixel;
        if (pixelSizePlausible && areaMm2 < kLeastStructureAreaMm2) {
            char area[32];
            std::snprintf(area, sizeof area, " (%.1f mm^2)", areaMm2);
            tooSmall.push_back(which + area);
        }
        const Echo echo = echoOf(label);
        if (echo == Echo::kEither || !m.contrast) continue;
        judged.push_back(label);
        if (!followsImage(echo, *m.contrast)) offImage.push_back(label);
    }
    if (enclosed > 0 && static_cast<double>(outside) > kMostOutsideShare * static_cast<double>(enclosed))
        warnings.push_back(outlinesOutsideSectorWarning(static_cast<double>(outside) / static_cast<double>(enclosed)));
    if (!judged.empty() && 2 * offImage.size() > judged.size())
        warnings.push_back(outlinesOffImageWarning(offImage, judged.size(), kLeastContrast));
    if (!tooSmall.empty())
        warnings.push_back(outlineTooSmallWarning(tooSmall, kLeastOutlinePoints, kLeastStructureAreaMm2));
    return warnings;
}

}  // namespace orbelin_assess
