/*
 * Maps structure labels to display names and colours through one fixed table, with a fallback for
 * labels outside it. A label is its table position plus one, so reordering the entries would
 * rename and recolour existing labels.
 */
#include "gate/structure_names.h"

#include <array>

namespace orbelin_gate {

namespace {

struct Known {
    const char* name;
    cv::Scalar colour;
};

// Colours chosen to stay apart from each other and from grey speckle.
const std::array<Known, 9> kKnown = {{
    {"basal interventricular septum", {0, 165, 255}},
    {"anterior mitral leaflet", {255, 0, 255}},
    {"LV outflow tract", {255, 255, 0}},
    {"aortic sinus outer wall", {60, 60, 255}},
    {"interatrial septum", {140, 255, 140}},
    {"basal anterior septum", {0, 255, 255}},
    {"basal LV anterior wall", {255, 140, 40}},
    {"LA anterior wall", {200, 140, 255}},
    {"mitral valve", {0, 200, 0}},
}};

const cv::Scalar kUnknownColour(170, 170, 170);

// Labels 1 to 9 are known; 0, negative numbers and 10 upwards are not. Both lookups need this
// check before subtracting one: label 9 reads index 8, while 10 becomes "unknown label 10".
bool known(int32_t label) { return label >= 1 && label <= static_cast<int32_t>(kKnown.size()); }

}  // namespace

std::string structureName(int32_t label) {
    if (known(label)) return kKnown[static_cast<size_t>(label - 1)].name;
    return "unknown label " + std::to_string(label);
}

cv::Scalar structureColour(int32_t label) {
    return known(label) ? kKnown[static_cast<size_t>(label - 1)].colour : kUnknownColour;
}

}  // namespace orbelin_gate
