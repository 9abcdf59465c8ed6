// A run's checks put together: a frame counts once for each code it warns
// with, the recording's warnings are said once, and the depth and angle
// ranges span the frames that have them.
#include "gate/outputs/check_tally.h"

#include <gtest/gtest.h>

namespace orbelin_gate {
namespace {

TEST(CheckTally, FramesPerCodeAndRanges) {
    CheckTally t;
    EXPECT_EQ(t.depthJson(), "null");
    t.add({{{"gate_outside_sector", "a"}, {"gate_outside_sector", "b"}, {"pixel_size_implausible", "p"}}, 5.0, 30.0});
    t.add({{{"pixel_size_implausible", "p"}}, 7.5, std::nullopt});
    t.add({{}, 6.0, 10.0});
    EXPECT_TRUE(t.anyWarning());
    EXPECT_EQ(t.warningsJson(), R"({"gate_outside_sector":1,"pixel_size_implausible":2})");
    EXPECT_EQ(t.recordingWarningsJson(), R"([{"code":"pixel_size_implausible","message":"p"}])");
    EXPECT_EQ(t.depthJson(), R"({"mean":6.17,"min":5,"max":7.5})");
    EXPECT_EQ(t.angleJson(), R"({"mean":20,"min":10,"max":30})");
}

}  // namespace
}  // namespace orbelin_gate
