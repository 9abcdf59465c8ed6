#pragma once
#include <opencv2/core/types.hpp>

#include <cstdint>
#include <string>

namespace orbelin_gate {

// English name of a structure label; ids the library does not know are
// named by their number.
std::string structureName(int32_t label);
// The overlay colour (BGR) of a label, each known label its own.
cv::Scalar structureColour(int32_t label);

}  // namespace orbelin_gate
