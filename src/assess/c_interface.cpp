// The C boundary of the assessment: every exception stops here.
#include "assess/assessment.h"
#include "orbelin_assess.h"

#include <cstring>
#include <string>

namespace {

void failed(OrbelinAssessResult* result, const char* why) {
    if (!result) return;
    std::memset(result, 0, sizeof *result);
    std::strcpy(result->outcome, "failed");
    std::strncpy(result->reason, why, sizeof result->reason - 1);
    std::strcpy(result->method, "none");
    result->inFrame = result->inSector = result->inOutflowTract = ORBELIN_ASSESS_UNKNOWN;
}

}  // namespace

extern "C" ORBELIN_ASSESS_API void OrbelinAssessDefaults(OrbelinAssessOptions* options) {
    if (options) *options = orbelin_assess::defaultOptions();
}

extern "C" ORBELIN_ASSESS_API bool OrbelinAssess(const uint8_t* pixels, uint32_t channels, int32_t width,
                                                 int32_t height, double pixelSpacing, int32_t recordCount,
                                                 const SegmentRecord* records, const OutlinePoint* points,
                                                 const OrbelinAssessOptions* options,
                                                 OrbelinAssessResult* result) {
    if (!result) return false;
    const OrbelinAssessOptions o = options ? *options : orbelin_assess::defaultOptions();
    if (!orbelin_assess::validOptions(o)) {
        failed(result, "options out of range (gate length 3 to 5 mm, angle limit above 0 to 90 degrees, "
                       "at most 32 labels, a sector with finite values, downward edges and a positive radius)");
        return false;
    }
    try {
        const orbelin::CallArguments call{pixels, channels, width, height, pixelSpacing, recordCount, records, points};
        *result = orbelin_assess::assess(call, o).result;
        return true;
    } catch (...) {
        failed(result, "the assessment ran out of memory");
        return false;
    }
}

extern "C" ORBELIN_ASSESS_API size_t OrbelinAssessJson(const OrbelinAssessResult* result, char* buffer,
                                                       size_t capacity) {
    if (!result) return 0;
    try {
        const std::string json = orbelin_assess::assessmentJson(*result);
        if (buffer && json.size() + 1 <= capacity) std::memcpy(buffer, json.c_str(), json.size() + 1);
        return json.size();
    } catch (...) {
        return 0;
    }
}

extern "C" ORBELIN_ASSESS_API bool OrbelinAssessMany(int32_t count, const OrbelinAssessCall* calls,
                                                     OrbelinAssessResult* results, int32_t* returned, char* json,
                                                     size_t jsonStride, size_t* jsonLengths) {
    if (count < 0 || (count > 0 && (!calls || !results || !returned)) || (json && !jsonLengths)) return false;
    for (int32_t i = 0; i < count; ++i) {
        const OrbelinAssessCall& c = calls[i];
        OrbelinAssessResult* const result = &results[i];
        returned[i] = OrbelinAssess(c.pixels, c.channels, c.width, c.height, c.pixelSpacing, c.recordCount,
                                    c.records, c.points, c.options, result)
                          ? 1
                          : 0;
        if (json) {
            const size_t at = static_cast<size_t>(i) * jsonStride;
            jsonLengths[i] = OrbelinAssessJson(result, json + at, jsonStride);
        }
    }
    return true;
}
