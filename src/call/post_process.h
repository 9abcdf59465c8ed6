#pragma once
// The whole of one call, behind the exported C boundary.
#include "entry/trace.h"
#include "orbelin.h"

namespace orbelin {

struct CallArguments {
    const uint8_t* pixels = nullptr;
    uint32_t channels = 0;
    int32_t width = 0;
    int32_t height = 0;
    double pixelSpacing = 0.0;
    int32_t recordCount = 0;
    const SegmentRecord* records = nullptr;
    const OutlinePoint* points = nullptr;
    GatePlacement* placement = nullptr;
};

// Refuses bad input, then selects, places and scores. May throw (OpenCV
// errors, running out of memory); the exported function turns that into false.
bool postProcess(const CallArguments& call, Trace* trace);

}  // namespace orbelin
