/*
 * Scores a detected structure set from how many structures it holds and which labels are among
 * them, with a separate scale for each active method.
 */
#include "entry/contains_all.h"
#include "entry/gate_locator.h"

namespace orbelin {

float GateLocator::structureSetConfidence() const {
    const auto has = [this](std::initializer_list<int32_t> wanted) {
        const auto count = static_cast<int32_t>(wanted.size());
        return containsAll(labels, wanted, structureCount, count);
    };
    float result = 0.0f;
    if (methodAActive) {
        const bool has134 = has({kBasalSeptum, kOutflowTract, kAorticSinusWall});
        const bool has1234 =
            has({kBasalSeptum, kMitralLeafletAnterior, kOutflowTract, kAorticSinusWall});
        switch (structureCount) {
            case 3: result = has134 ? 0.7f : 0.6f; break;
            // The wider set is tested first: it includes the narrower one, so the reverse order
            // would never give 0.85.
            case 4: result = has1234 ? 0.85f : has134 ? 0.8f : 0.75f; break;
            case 5: result = 0.95f; break;
            default: result = 0.0f; break;
        }
    }
    // Runs after method A's block and assigns rather than adds, so with both active and four
    // structures the result is 0.95, whatever A gave.
    if (methodBActive) {
        const bool has34 = has({kOutflowTract, kAorticSinusWall});
        const bool has346 = has({kOutflowTract, kAorticSinusWall, kBasalAnteriorSeptum});
        switch (structureCount) {
            case 3: result = has346 ? 0.85f : has34 ? 0.8f : 0.75f; break;
            case 4: result = 0.95f; break;
            default: result = 0.0f; break;
        }
    }
    return result;
}

}  // namespace orbelin
