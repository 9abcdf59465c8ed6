#pragma once
// Rectangle angles are in degrees; slopes come from their tangent in radians.
#include <cmath>

namespace orbelin {

constexpr double kPi = 3.14159265358979323846;

// tan of an angle in degrees, the conversion and tan in double precision,
// stored in single precision.
inline float tanOfDegrees(double degrees) {
    constexpr double kDegreesPerHalfTurn = 180.0;
    return static_cast<float>(std::tan(degrees * kPi / kDegreesPerHalfTurn));
}

}  // namespace orbelin
