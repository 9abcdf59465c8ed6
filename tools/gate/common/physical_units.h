#pragma once
// Gate positions in physical units. The pixel spacing is centimetres per
// pixel, as the library reads it; positions are reported in millimetres.
#include <cmath>
#include <cstdint>

namespace orbelin_gate {

constexpr double kMillimetresPerCentimetre = 10.0;
// A hundredth of a millimetre is far finer than an ultrasound pixel (a few
// tenths of a millimetre), so more digits would only be rounding noise.
constexpr int kMillimetreDecimals = 2;

// What the library accepts as a pixel spacing; anything else is refused
// before a call.
inline bool validSpacing(double centimetresPerPixel) {
    return std::isfinite(centimetresPerPixel) && centimetresPerPixel > 0.0;
}

inline double physicalMillimetres(int32_t pixels, double centimetresPerPixel) {
    return pixels * centimetresPerPixel * kMillimetresPerCentimetre;
}

}  // namespace orbelin_gate
