#include "gate/gate_call.h"

#include "entry/post_process.h"

#include <opencv2/core.hpp>

#include <cstring>
#include <exception>
#include <limits>

namespace orbelin_gate {

namespace {

// What the placement holds before the call. A field that differs afterwards
// was written: no computed coordinate is INT32_MIN, and the score's NaN
// carries a payload no arithmetic produces.
GatePlacement sentinel() {
    GatePlacement p;
    p.x = std::numeric_limits<int32_t>::min();
    p.y = std::numeric_limits<int32_t>::min();
    constexpr uint32_t kMarkedNan = 0x7FC0BEEF;
    std::memcpy(&p.score, &kMarkedNan, sizeof p.score);
    return p;
}

GateResult resultOf(bool accepted, const GatePlacement& p) {
    const GatePlacement before = sentinel();
    GateResult r;
    r.accepted = accepted;
    r.placement = p;
    r.placed = p.x != before.x || p.y != before.y;
    r.scored = std::memcmp(&p.score, &before.score, sizeof p.score) != 0;
    return r;
}

orbelin::CallArguments argumentsFor(const cv::Mat& frame, const FrameStructures& s, GatePlacement* p) {
    orbelin::CallArguments call;
    call.pixels = frame.data;
    call.channels = static_cast<uint32_t>(frame.channels());
    call.width = frame.cols;
    call.height = frame.rows;
    call.pixelSpacing = s.pixelSpacing;
    call.recordCount = static_cast<int32_t>(s.records.size());
    call.records = s.records.empty() ? nullptr : s.records.data();
    call.points = s.points.empty() ? nullptr : s.points.data();
    call.placement = p;
    return call;
}

}  // namespace

GateResult callLibrary(const cv::Mat& frame, const FrameStructures& s) {
    GatePlacement p = sentinel();
    const orbelin::CallArguments c = argumentsFor(frame, s, &p);
    const bool accepted = OrbelinPostProcess(c.pixels, c.channels, c.width, c.height, c.pixelSpacing,
                                             c.recordCount, c.records, c.points, c.placement);
    return resultOf(accepted, p);
}

namespace {

// The refusal, with the order check's finding when that check refused.
std::string refusalOf(const orbelin::Trace& t) {
    if (!t.orderCheck.empty()) return t.refusal + " (" + t.orderCheck + ")";
    return t.refusal;
}

std::string whyNotPlaced(const orbelin::Trace& t) {
    if (!t.methodSelected) return "no placement method applies to these structures";
    if (t.stop.empty()) return "method " + t.method + " found no position";
    return t.stop;
}

}  // namespace

Explanation explainCall(const cv::Mat& frame, const FrameStructures& s) {
    Explanation e;
    GatePlacement p = sentinel();
    try {
        const bool accepted = orbelin::postProcess(argumentsFor(frame, s, &p), &e.trace);
        const GateResult r = resultOf(accepted, p);
        if (!accepted) {
            e.outcome = "refused";
            e.reason = refusalOf(e.trace);
        } else if (r.placed) {
            e.outcome = "placed";
        } else {
            e.outcome = "not placed";
            e.reason = whyNotPlaced(e.trace);
        }
    } catch (const cv::Exception& ex) {
        e.outcome = "failed";
        e.reason = "OpenCV: " + ex.err;
    } catch (const std::exception& ex) {
        e.outcome = "failed";
        e.reason = ex.what();
    } catch (...) {
        e.outcome = "failed";
        e.reason = "an unknown exception";
    }
    return e;
}

}  // namespace orbelin_gate
