#include "gate/running/gate_call.h"

#include "assess/held_sector.h"
#include "call/post_process.h"

#include <algorithm>
#include <limits>

namespace orbelin_gate {

namespace {

orbelin::CallArguments argumentsFor(const cv::Mat& frame, const FrameStructures& s) {
    orbelin::CallArguments call;
    call.pixels = frame.data;
    call.channels = static_cast<uint32_t>(frame.channels());
    call.width = frame.cols;
    call.height = frame.rows;
    call.pixelSpacing = s.pixelSpacing;
    call.recordCount = static_cast<int32_t>(s.records.size());
    call.records = s.records.empty() ? nullptr : s.records.data();
    call.points = s.points.empty() ? nullptr : s.points.data();
    return call;
}

int32_t inInt32(long v) {
    return static_cast<int32_t>(std::clamp<long>(v, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

OrbelinAssessOptions assessOptions(const FrameStructures& s, const CheckSettings& settings) {
    OrbelinAssessOptions o = orbelin_assess::defaultOptions();
    if (settings.gateLengthMm) o.gateLengthMm = *settings.gateLengthMm;
    if (settings.maxAngleDeg) o.maxAngleDeg = *settings.maxAngleDeg;
    if (const auto& r = s.facts.region) {
        o.hasRegion = 1;
        o.regionX0 = inInt32(r->x0);
        o.regionY0 = inInt32(r->y0);
        o.regionX1 = inInt32(r->x1);
        o.regionY1 = inInt32(r->y1);
        if (r->referenceX && r->referenceY) {
            o.hasReferencePixel = 1;
            o.referenceX = *r->referenceX;
            o.referenceY = *r->referenceY;
        }
    }
    // The records carry every label too; these are what the reader met.
    for (const int32_t label : s.facts.unknownLabels) {
        if (o.labelCount == ORBELIN_ASSESS_MAX_LABELS) break;
        o.labels[o.labelCount++] = label;
    }
    o.labelsNotIds = s.facts.labelsNotIds ? 1 : 0;
    return o;
}

}  // namespace

GateResult exportedCall(const cv::Mat& frame, const FrameStructures& s) {
    GatePlacement p = orbelin_assess::unwrittenPlacement();
    const orbelin::CallArguments c = argumentsFor(frame, s);
    const bool accepted = OrbelinPostProcess(c.pixels, c.channels, c.width, c.height, c.pixelSpacing,
                                             c.recordCount, c.records, c.points, &p);
    const orbelin_assess::CallResult r = orbelin_assess::callResultOf(accepted, p);
    return GateResult{r.served, r.placed, r.scored, r.placement};
}

orbelin_assess::Assessment assessCall(const cv::Mat& frame, const FrameStructures& s, const CheckSettings& settings,
                                      const orbelin_assess::Sector* held) {
    OrbelinAssessOptions o = assessOptions(s, settings);
    if (held) {
        o.hasSector = 1;
        o.sector = orbelin_assess::sectorStruct(*held);
    }
    return orbelin_assess::assess(argumentsFor(frame, s), o);
}

}  // namespace orbelin_gate
