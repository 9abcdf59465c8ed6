#pragma once
// The header's structure label ids under short names (echocardiography's
// abbreviations where there is one), for the structure lists and label sets
// the tests are written in.
#include "orbelin.h"

#include <cstdint>

namespace orbelin_test {

// Inline, so that `using namespace orbelin_test::labels` brings in these
// names alone.
inline namespace labels {

constexpr int32_t kIvs = ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM;
constexpr int32_t kAml = ORBELIN_LABEL_ANTERIOR_MITRAL_LEAFLET;
constexpr int32_t kLvot = ORBELIN_LABEL_LV_OUTFLOW_TRACT;
constexpr int32_t kAorticWall = ORBELIN_LABEL_AORTIC_SINUS_OUTER_WALL;
constexpr int32_t kIas = ORBELIN_LABEL_INTERATRIAL_SEPTUM;
constexpr int32_t kAntSeptum = ORBELIN_LABEL_BASAL_ANTERIOR_SEPTUM;
constexpr int32_t kLvAntWall = ORBELIN_LABEL_BASAL_LV_ANTERIOR_WALL;
constexpr int32_t kLaAntWall = ORBELIN_LABEL_LA_ANTERIOR_WALL;
constexpr int32_t kMv = ORBELIN_LABEL_MITRAL_VALVE;

}  // namespace labels

}  // namespace orbelin_test
