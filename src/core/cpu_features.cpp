#include "core/cpu_features.h"

namespace orbelin {

bool hasAvx2() {
#if ORBELIN_X86_VECTORS()
    // A function-local static is initialised once, by the first caller, with
    // the other threads waiting for it: no data race, and no setting of the
    // process is changed. The model is filled in first in case this runs
    // before the runtime's own constructors have done it.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

}  // namespace orbelin
