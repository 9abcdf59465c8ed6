#include "core/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace orbelin {

// Function-local statics are initialised once, by the first caller, with the
// other threads waiting for it: no data race, and no setting of the process
// is changed, the environment only read.

bool hasVectorPaths() {
#if ORBELIN_X86_VECTORS()
    static const bool on = [] {
        const char* forced = std::getenv("ORBELIN_FORCE_SCALAR");
        return forced == nullptr || std::strcmp(forced, "1") != 0;
    }();
    return on;
#else
    return false;
#endif
}

bool hasAvx2() {
#if ORBELIN_X86_VECTORS()
    // The model is filled in first in case this runs before the runtime's own
    // constructors have done it.
    static const bool avx2 = hasVectorPaths() && [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

}  // namespace orbelin
