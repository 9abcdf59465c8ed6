#include "assess/assessment.h"

#include "assess/beam_geometry.h"
#include "assess/held_sector.h"
#include "assess/outline_image.h"
#include "assess/sector.h"
#include "assess/structure_set.h"
#include "assess/valve_distance.h"
#include "assess/warnings.h"
#include "entry/structure_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace orbelin_assess {

namespace {

constexpr double kDefaultGateLengthMm = 4.0;
constexpr double kShortestGateMm = 3.0;
constexpr double kLongestGateMm = 5.0;
constexpr double kDefaultMaxAngleDeg = 20.0;
constexpr double kRightAngleDeg = 90.0;
constexpr int32_t kFirstLabelId = 1;
constexpr int32_t kLastLabelId = 9;
constexpr uint32_t kMostChannels = 512;  // the library's bound too
// The apex found from the frame agrees with the DICOM reference pixel to
// this share of the frame's height, and never less than kLeastApexTolerancePx.
constexpr double kApexToleranceShare = 0.02;
constexpr double kLeastApexTolerancePx = 4.0;
constexpr double kMillimetresPerCentimetre = 10.0;

template <std::size_t N>
void copyText(char (&to)[N], const std::string& from) {
    const std::size_t n = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

void setNumber(OrbelinAssessNumber& n, double value) {
    n.value = value;
    n.known = 1;
}

void addWarning(OrbelinAssessResult& r, const Warning& w) {
    if (r.warningCount == ORBELIN_ASSESS_MAX_WARNINGS) return;
    OrbelinAssessWarning& out = r.warnings[r.warningCount++];
    copyText(out.code, w.code);
    copyText(out.message, w.message);
}

bool isLabelId(int32_t label) { return label >= kFirstLabelId && label <= kLastLabelId; }

void checkLabels(OrbelinAssessResult& r, const orbelin::CallArguments& call, const OrbelinAssessOptions& o) {
    std::set<int32_t> seen, unknown;
    if (call.records)
        for (int32_t i = 0; i < call.recordCount; ++i) seen.insert(call.records[i].label);
    for (const int32_t l : seen)
        if (!isLabelId(l)) unknown.insert(l);
    for (int32_t i = 0; i < o.labelCount; ++i)
        if (!isLabelId(o.labels[i])) unknown.insert(o.labels[i]);
    if (!unknown.empty()) addWarning(r, unknownLabelsWarning(unknown));

    const bool anyId = std::any_of(seen.begin(), seen.end(), isLabelId);
    if (o.labelsNotIds)
        addWarning(r, labelsNotIdsWarning("the input reader found values that are no ids"));
    else if (seen.size() > static_cast<std::size_t>(kLastLabelId))
        addWarning(r, labelsNotIdsWarning(std::to_string(seen.size()) +
                                          " distinct label values, more than there are structures"));
    else if (!seen.empty() && !anyId)
        addWarning(r, labelsNotIdsWarning("no label is one of 1 to 9"));
}

bool pixelsReadable(const orbelin::CallArguments& call) {
    return call.pixels && call.width > 0 && call.height > 0 && call.channels > 0 && call.channels <= kMostChannels;
}

// Whether the records and their points can be read: the library's own
// argument checks, as its call made them before it read the structures.
bool structuresReadable(const orbelin::CallArguments& call) {
    if (call.recordCount <= 0) return true;
    if (!call.records) return false;
    int64_t total = 0;
    for (int32_t i = 0; i < call.recordCount; ++i) {
        if (call.records[i].pointCount < 0) return false;
        total += call.records[i].pointCount;
        if (total > std::numeric_limits<int32_t>::max()) return false;
    }
    return total == 0 || call.points;
}

orbelin::Structures structuresOf(const orbelin::CallArguments& call) {
    const std::vector<SegmentRecord> records(call.records, call.records + std::max(0, call.recordCount));
    return orbelin::buildStructures(records, call.points);
}

SectorFinding findSectorOf(const orbelin::CallArguments& call, const OrbelinAssessOptions& o, const FrameGrey& grey) {
    SectorFinding f;
    if (grey.empty()) return f;
    const cv::Rect frame(0, 0, call.width, call.height);
    cv::Rect bounds = frame;
    if (o.hasRegion) {
        // Corners inclusive; widened in 64 bits, as they may be any int32.
        const int64_t x0 = std::max<int64_t>(0, std::min(o.regionX0, o.regionX1));
        const int64_t y0 = std::max<int64_t>(0, std::min(o.regionY0, o.regionY1));
        const int64_t x1 = std::min<int64_t>(call.width - 1, std::max(o.regionX0, o.regionX1));
        const int64_t y1 = std::min<int64_t>(call.height - 1, std::max(o.regionY0, o.regionY1));
        if (x1 < x0 || y1 < y0) return f;
        bounds = cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0 + 1),
                          static_cast<int>(y1 - y0 + 1));
        f.region = bounds;
    }
    if (o.hasSector && fanUnchanged(grey, bounds, sectorOf(o.sector))) {
        f.fan = sectorOf(o.sector);
        f.held = true;
    } else {
        f.fan = findSector(grey.withRows(bounds.y, bounds.y + bounds.height - 1), bounds);
    }
    if (f.fan)
        f.apex = f.fan->apex;
    else if (o.hasReferencePixel)
        f.apex = cv::Point2d(o.referenceX, o.referenceY);
    return f;
}

void checkGate(OrbelinAssessResult& r, const orbelin::CallArguments& call, const OrbelinAssessOptions& o,
               const SectorFinding& sector, const orbelin::Structures& s) {
    const cv::Point2d gate(r.x, r.y);
    const bool inFrame = r.x >= 0 && r.y >= 0 && r.x < call.width && r.y < call.height;
    r.inFrame = inFrame;
    if (!inFrame) addWarning(r, outsideFrameWarning(r.x, r.y, call.width, call.height));

    if (sector.fan || sector.region) {
        const bool inRegion = !sector.region || sector.region->contains(cv::Point(r.x, r.y));
        r.inSector = inFrame && inRegion && (!sector.fan || insideSector(*sector.fan, gate));
        if (!r.inSector) addWarning(r, outsideSectorWarning());
    }

    std::optional<cv::Point2d> beam;
    if (sector.apex && gate != *sector.apex) {
        const cv::Point2d d = gate - *sector.apex;
        beam = d / std::sqrt(d.dot(d));
        setNumber(r.depthCm, depthCentimetres(*sector.apex, gate, call.pixelSpacing));
    }

    const double mmPerPixel = call.pixelSpacing * kMillimetresPerCentimetre;
    const auto flow = flowDirection(s);
    if (flow) {
        copyText(r.flowFrom, flow->structures);
        if (sector.apex) {
            if (const auto angle = beamFlowAngleDegrees(*sector.apex, gate, *flow)) {
                setNumber(r.beamFlowAngleDeg, *angle);
                if (*angle > o.maxAngleDeg) addWarning(r, angleWarning(*angle, o.maxAngleDeg));
            }
        }
    }

    if (std::find(s.labels.begin(), s.labels.end(), orbelin::kOutflowTract) != s.labels.end()) {
        const auto margin = sampleVolumeMargin(s.contours.at(orbelin::kOutflowTractName), gate, beam,
                                               o.gateLengthMm / mmPerPixel);
        if (margin) {
            setNumber(r.outflowTractMarginMm, *margin * mmPerPixel);
            r.inOutflowTract = *margin >= 0.0;
            if (*margin < 0.0) addWarning(r, outsideTractWarning(*margin * mmPerPixel));
        }
    }

    const auto valve = flow ? valvePlane(s, *flow) : std::nullopt;
    // An absurd pixel size (1e300 cm) makes a distance in millimetres overflow.
    if (const double mm = valve ? valveDistance(*valve, *flow, gate) * mmPerPixel : 0.0; valve && std::isfinite(mm)) {
        setNumber(r.valveDistanceMm, mm);
        copyText(r.valveFrom, valve->structures);
        if (!withinValveBand(mm, o.gateLengthMm))
            addWarning(r, valveDistanceWarning(mm, kValveNearestMm, kValveFarthestMm, o.gateLengthMm));
    }
}

}  // namespace

const char* sectorSourceOf(const SectorFinding& f) {
    if (f.held) return "sector held from an earlier frame";
    if (f.fan) return "sector found from the frame";
    if (f.region) return "sector from the DICOM region";
    return "no sector found";
}

OrbelinAssessOptions defaultOptions() {
    OrbelinAssessOptions o;
    std::memset(&o, 0, sizeof o);
    o.gateLengthMm = kDefaultGateLengthMm;
    o.maxAngleDeg = kDefaultMaxAngleDeg;
    return o;
}

bool validOptions(const OrbelinAssessOptions& o) {
    if (o.hasSector && !measurableSector(sectorOf(o.sector))) return false;
    return o.gateLengthMm >= kShortestGateMm && o.gateLengthMm <= kLongestGateMm && o.maxAngleDeg > 0.0 &&
           o.maxAngleDeg <= kRightAngleDeg && o.labelCount >= 0 && o.labelCount <= ORBELIN_ASSESS_MAX_LABELS;
}

Assessment assess(const orbelin::CallArguments& call, const OrbelinAssessOptions& o) {
    Assessment a;
    a.explanation = explain(call);
    const Explanation& e = a.explanation;
    OrbelinAssessResult& r = a.result;
    std::memset(&r, 0, sizeof r);
    r.served = e.result.served;
    r.placed = e.result.placed;
    r.scored = e.result.scored;
    if (r.placed) {
        r.x = e.result.placement.x;
        r.y = e.result.placement.y;
    }
    if (r.scored) r.score = e.result.placement.score;
    copyText(r.outcome, e.outcome);
    copyText(r.reason, e.reason);
    copyText(r.method, e.trace.method);
    copyText(r.way, e.trace.way);
    copyText(r.route, e.trace.route);
    r.inFrame = r.inSector = r.inOutflowTract = ORBELIN_ASSESS_UNKNOWN;
    r.gateLengthMm = o.gateLengthMm;

    // Converted as the checks ask for rows.
    const FrameGrey grey =
        pixelsReadable(call) ? FrameGrey(call.pixels, call.channels, call.width, call.height) : FrameGrey();
    a.sector = findSectorOf(call, o, grey);
    const SectorFinding& sector = a.sector;
    copyText(r.sectorSource, sectorSourceOf(sector));
    if (sector.apex) {
        setNumber(r.apexX, sector.apex->x);
        setNumber(r.apexY, sector.apex->y);
    }
    if (sector.fan) {
        r.hasSector = 1;
        r.sectorHeld = sector.held;
        r.sector = sectorStruct(*sector.fan);
    }
    // A placed call read its structures; a refused one may not have.
    const bool readable = r.placed || structuresReadable(call);
    const orbelin::Structures s = readable ? structuresOf(call) : orbelin::Structures();
    if (r.placed) checkGate(r, call, o, sector, s);
    if (sector.fan && o.hasReferencePixel) {
        const double offset = std::hypot(sector.apex->x - o.referenceX, sector.apex->y - o.referenceY);
        setNumber(r.apexReferenceOffsetPx, offset);
        if (offset > std::max(kLeastApexTolerancePx, kApexToleranceShare * call.height))
            addWarning(r, apexOffReferenceWarning(offset));
    }
    const auto pixelSize = pixelSizeWarning(call.pixelSpacing, call.height);
    if (pixelSize) addWarning(r, *pixelSize);
    checkLabels(r, call, o);

    // Whether the inputs belong together, whatever the call's outcome.
    std::vector<int32_t> labels;
    if (readable && call.records)
        for (int32_t i = 0; i < call.recordCount; ++i) labels.push_back(call.records[i].label);
    if (const auto w = shiftedLabelsCheck(labels)) addWarning(r, *w);
    if (const auto w = unrelatedStructuresCheck(e.trace.method, labels)) addWarning(r, *w);
    for (const Warning& w : outlineImageWarnings(grey, sector, s, call.pixelSpacing, !pixelSize)) addWarning(r, w);
    return a;
}

}  // namespace orbelin_assess
