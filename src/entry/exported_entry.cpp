// The C boundary: every exception stops here.
#include "entry/post_process.h"
#include "orbelin.h"

extern "C" ORBELIN_API bool ORBELIN_CALL OrbelinPostProcess(
    const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height, double pixelSpacing,
    int32_t recordCount, const SegmentRecord* records, const OutlinePoint* points,
    GatePlacement* placement) {
    try {
        orbelin::CallArguments call;
        call.pixels = pixels;
        call.channels = channels;
        call.width = width;
        call.height = height;
        call.pixelSpacing = pixelSpacing;
        call.recordCount = recordCount;
        call.records = records;
        call.points = points;
        call.placement = placement;
        return orbelin::postProcess(call, nullptr);
    } catch (...) {
        return false;
    }
}
