// The C boundary: every exception stops here.
#include "call/post_process.h"
#include "orbelin.h"

extern "C" ORBELIN_API bool ORBELIN_CALL OrbelinPostProcess(
    const uint8_t* pixels, uint32_t channels, int32_t width, int32_t height, double pixelSpacing,
    int32_t recordCount, const SegmentRecord* records, const OutlinePoint* points,
    GatePlacement* placement) {
    try {
        const orbelin::CallArguments call{pixels,      channels, width,  height,   pixelSpacing,
                                          recordCount, records,  points, placement};
        return orbelin::postProcess(call, nullptr);
    } catch (...) {
        return false;
    }
}
