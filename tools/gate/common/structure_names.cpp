#include "gate/common/structure_names.h"

#include "orbelin.h"

#include <algorithm>
#include <array>

namespace orbelin_gate {

namespace {

struct Known {
    int32_t label;
    const char* name;
    cv::Scalar colour;
};

// Colours chosen to stay apart from each other and from grey speckle.
const std::array<Known, 9> kKnown = {{
    {ORBELIN_LABEL_BASAL_INTERVENTRICULAR_SEPTUM, "basal interventricular septum", {0, 165, 255}},
    {ORBELIN_LABEL_ANTERIOR_MITRAL_LEAFLET, "anterior mitral leaflet", {255, 0, 255}},
    {ORBELIN_LABEL_LV_OUTFLOW_TRACT, "LV outflow tract", {255, 255, 0}},
    {ORBELIN_LABEL_AORTIC_SINUS_OUTER_WALL, "aortic sinus outer wall", {60, 60, 255}},
    {ORBELIN_LABEL_INTERATRIAL_SEPTUM, "interatrial septum", {140, 255, 140}},
    {ORBELIN_LABEL_BASAL_ANTERIOR_SEPTUM, "basal anterior septum", {0, 255, 255}},
    {ORBELIN_LABEL_BASAL_LV_ANTERIOR_WALL, "basal LV anterior wall", {255, 140, 40}},
    {ORBELIN_LABEL_LA_ANTERIOR_WALL, "LA anterior wall", {200, 140, 255}},
    {ORBELIN_LABEL_MITRAL_VALVE, "mitral valve", {0, 200, 0}},
}};

const cv::Scalar kUnknownColour(170, 170, 170);

const Known* known(int32_t label) {
    const auto it = std::find_if(kKnown.begin(), kKnown.end(), [label](const Known& k) { return k.label == label; });
    return it == kKnown.end() ? nullptr : &*it;
}

}  // namespace

std::string structureName(int32_t label) {
    if (const Known* k = known(label)) return k->name;
    return "unknown label " + std::to_string(label);
}

cv::Scalar structureColour(int32_t label) {
    const Known* k = known(label);
    return k ? k->colour : kUnknownColour;
}

}  // namespace orbelin_gate
