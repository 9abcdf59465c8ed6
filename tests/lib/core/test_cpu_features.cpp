// The vector paths run unless the build compiled them out or the process was
// started with ORBELIN_FORCE_SCALAR=1; this suite runs both ways.
#include "core/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace orbelin {
namespace {

TEST(CpuFeatures, ForcedScalarTurnsEveryVectorPathOff) {
    const char* forced = std::getenv("ORBELIN_FORCE_SCALAR");
    const bool scalar = !ORBELIN_X86_VECTORS() || (forced != nullptr && std::strcmp(forced, "1") == 0);
    EXPECT_EQ(hasVectorPaths(), !scalar);
    if (scalar) EXPECT_FALSE(hasAvx2());
#if ORBELIN_X86_VECTORS()
    if (!scalar) {
        __builtin_cpu_init();
        EXPECT_EQ(hasAvx2(), __builtin_cpu_supports("avx2") != 0);
    }
#endif
}

}  // namespace
}  // namespace orbelin
