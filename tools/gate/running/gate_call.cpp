#include "gate/running/gate_call.h"

#include "entry/post_process.h"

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

}  // namespace

GateResult callLibrary(const cv::Mat& frame, const FrameStructures& s) {
    GatePlacement p = orbelin_assess::unwrittenPlacement();
    const orbelin::CallArguments c = argumentsFor(frame, s);
    const bool accepted = OrbelinPostProcess(c.pixels, c.channels, c.width, c.height, c.pixelSpacing,
                                             c.recordCount, c.records, c.points, &p);
    const orbelin_assess::CallResult r = orbelin_assess::callResultOf(accepted, p);
    return GateResult{r.served, r.placed, r.scored, r.placement};
}

Explanation explainCall(const cv::Mat& frame, const FrameStructures& s) {
    return orbelin_assess::explain(argumentsFor(frame, s));
}

}  // namespace orbelin_gate
