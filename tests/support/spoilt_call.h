#pragma once
// A call that is served and places a gate, with its arguments as a host
// passes them, and every way of spoiling one argument that the entry refuses
// before any work. The exported entry's table and the internal one share them.
#include "support/call.h"
#include "support/call_generator.h"
#include "support/labels.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orbelin_test {

// Method A's outflow-tract way places the gate at (116, 235).
inline Call placingCall() {
    Call call;
    call.structures = {{kIvs, corners(60, 60, 90, 120)},
                       {kLvot, corners(100, 200, 140, 260)},
                       {kAorticWall, corners(150, 270, 230, 300)}};
    return call;
}

// The arguments of placingCall(), to be spoilt one at a time.
struct RawCall {
    Call placing = placingCall();
    CallBuffers buffers = callBuffers(placing.structures);
    const uint8_t* pixelData = placing.frame.data;
    uint32_t channels = 3;
    int32_t width = placing.frame.cols, height = placing.frame.rows;
    double pixelSpacing = placing.pixelSpacing;
    const SegmentRecord* recordData = buffers.records.data();
    const OutlinePoint* pointData = buffers.points.data();
    int32_t recordCount = 3;
    bool withPlacement = true;

    // Through the exported function.
    bool run(GatePlacement& p) const {
        return OrbelinPostProcess(pixelData, channels, width, height, pixelSpacing, recordCount,
                                  recordData, pointData, withPlacement ? &p : nullptr);
    }
};

struct Refusal {
    std::string name;
    void (*spoil)(RawCall&);
};

inline const std::vector<Refusal>& entryRefusals() {
    static const std::vector<Refusal> refusals = {
        {"null pixels", [](RawCall& c) { c.pixelData = nullptr; }},
        {"no channels", [](RawCall& c) { c.channels = 0; }},
        {"one channel", [](RawCall& c) { c.channels = 1; }},
        {"null placement", [](RawCall& c) { c.withPlacement = false; }},
        {"null records", [](RawCall& c) { c.recordData = nullptr; }},
        {"negative point count", [](RawCall& c) { c.buffers.records[1].pointCount = -1; }},
        {"null points", [](RawCall& c) { c.pointData = nullptr; }},
        {"zero width", [](RawCall& c) { c.width = 0; }},
        {"zero height", [](RawCall& c) { c.height = 0; }},
        {"negative width", [](RawCall& c) { c.width = -320; }},
        {"negative height", [](RawCall& c) { c.height = -320; }},
        {"more than 512 channels", [](RawCall& c) { c.channels = 513; }},
        {"channels beyond int range", [](RawCall& c) { c.channels = 0x80000000u; }},
        {"zero pixel spacing", [](RawCall& c) { c.pixelSpacing = 0.0; }},
        {"negative pixel spacing", [](RawCall& c) { c.pixelSpacing = -0.05; }},
        {"NaN pixel spacing", [](RawCall& c) { c.pixelSpacing = std::nan(""); }},
        {"infinite pixel spacing",
         [](RawCall& c) { c.pixelSpacing = std::numeric_limits<double>::infinity(); }},
        // Never read: the sum of the counts leaves the 32-bit index range.
        {"point index overflow",
         [](RawCall& c) {
             c.buffers.records[0].pointCount = std::numeric_limits<int32_t>::max();
             c.buffers.records[1].pointCount = 1;
         }},
    };
    return refusals;
}

}  // namespace orbelin_test
