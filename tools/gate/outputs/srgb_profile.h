#pragma once
// An ICC display profile of the sRGB colour space, made here rather than
// read from a file the system may lack: a colour presentation state must
// carry its profile's bytes.
#include <vector>

namespace orbelin_gate {

// A version 2 RGB display profile: the sRGB primaries adapted to the D50
// connection space, the D65 white point and the sRGB tone curve sampled at
// 1024 points for each channel. Built once; the same bytes every call.
const std::vector<unsigned char>& srgbProfile();

}  // namespace orbelin_gate
