#include "assess/explanation.h"

#include <opencv2/core.hpp>

#include <cstring>
#include <exception>
#include <limits>

namespace orbelin_assess {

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

// Called inside a catch block: names what the call threw.
std::string failureReason() {
    try {
        throw;
    } catch (const cv::Exception& ex) {
        return "OpenCV: " + ex.err;
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "an unknown exception";
    }
}

// The library reads BGR and BGRA frames. A frame of another channel count
// is refused (fewer than two channels) or fails where its pixels are made
// grey, in OpenCV's own words; either way the channel count is the reason.
constexpr uint32_t kMostChannels = 512;  // past it, the library says so itself

bool channelsReadable(uint32_t channels) { return channels == 3 || channels == 4; }

std::string channelsReason(uint32_t channels) {
    return "the frame has " + std::to_string(channels) + (channels == 1 ? " channel" : " channels") +
           "; the library reads BGR (3 channels) or BGRA (4) frames only: widen a grey frame to BGR (as "
           "orbelin-gate and the Python package do)";
}

}  // namespace

GatePlacement unwrittenPlacement() {
    GatePlacement p;
    p.x = std::numeric_limits<int32_t>::min();
    p.y = std::numeric_limits<int32_t>::min();
    constexpr uint32_t kMarkedNan = 0x7FC0BEEF;
    std::memcpy(&p.score, &kMarkedNan, sizeof p.score);
    return p;
}

CallResult callResultOf(bool served, const GatePlacement& after) {
    const GatePlacement before = unwrittenPlacement();
    CallResult r;
    r.served = served;
    r.placement = after;
    r.placed = after.x != before.x || after.y != before.y;
    r.scored = std::memcmp(&after.score, &before.score, sizeof after.score) != 0;
    return r;
}

Explanation explain(orbelin::CallArguments call) {
    Explanation e;
    GatePlacement p = unwrittenPlacement();
    call.placement = &p;
    try {
        e.result = callResultOf(orbelin::postProcess(call, &e.trace), p);
        if (!e.result.served) {
            e.outcome = "refused";
            e.reason = refusalOf(e.trace);
        } else if (e.result.placed) {
            e.outcome = "placed";
        } else {
            e.outcome = "not placed";
            e.reason = whyNotPlaced(e.trace);
        }
    } catch (...) {
        e.result = callResultOf(false, p);
        e.outcome = "failed";
        e.reason = failureReason();
    }
    if (call.pixels && !channelsReadable(call.channels) && call.channels <= kMostChannels &&
        (e.outcome == "failed" || (e.outcome == "refused" && call.channels <= 1)))
        e.reason = channelsReason(call.channels);
    return e;
}

}  // namespace orbelin_assess
