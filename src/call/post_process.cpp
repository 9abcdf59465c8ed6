#include "call/post_process.h"

#include "call/method_selection.h"
#include "call/placement_run.h"
#include "entry/structure_table.h"

#include <opencv2/core/mat.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace orbelin {

namespace {

// OpenCV's matrix types have at most this many channels.
constexpr uint32_t kMaxChannels = CV_CN_MAX;

bool refuse(Trace* trace, const char* why) {
    if (trace) trace->refusal = why;
    return false;
}

// Why the arguments cannot be read as a call, or null when they can.
const char* badArguments(const CallArguments& c) {
    if (!c.pixels) return "pixels is null";
    if (c.channels <= 1) return "fewer than two channels";
    if (!c.placement) return "placement is null";
    if (c.recordCount > 0 && !c.records) return "records is null";
    if (c.width <= 0 || c.height <= 0) return "width or height is not positive";
    if (c.channels > kMaxChannels) return "more channels than a matrix can hold";
    if (!std::isfinite(c.pixelSpacing) || c.pixelSpacing <= 0.0)
        return "pixel spacing is not a positive finite number";
    return nullptr;
}

// Why the point counts cannot be read, or null when they can.
const char* badPointCounts(const std::vector<SegmentRecord>& records, const OutlinePoint* points) {
    int64_t total = 0;
    for (const SegmentRecord& r : records) {
        if (r.pointCount < 0) return "a negative point count";
        total += r.pointCount;
        if (total > std::numeric_limits<int32_t>::max())
            return "more points than a 32-bit index reaches";
    }
    if (total > 0 && !points) return "points is null";
    return nullptr;
}

}  // namespace

bool postProcess(const CallArguments& call, Trace* trace) {
    if (const char* why = badArguments(call)) return refuse(trace, why);
    std::vector<SegmentRecord> records;
    if (call.recordCount > 0)
        records.assign(call.records, call.records + call.recordCount);
    if (const char* why = badPointCounts(records, call.points)) return refuse(trace, why);

    Structures structures = buildStructures(records, call.points);
    const cv::Mat image(call.height, call.width, CV_8UC(static_cast<int>(call.channels)),
                        const_cast<uint8_t*>(call.pixels));
    const Selection selection = selectMethod(structures, call.recordCount, trace);
    if (selection.refused) return false;
    runPlacement(selection.method, std::move(structures), call, image, trace);
    return true;
}

}  // namespace orbelin
