#pragma once
// The two terms of a structure's image score and their mix.
#include <cstdint>

namespace orbelin {

// From the share r of bright interior pixels: a dark inside scores high for
// the outflow tract and the aortic sinus wall (r = 0 gives +infinity there), a
// bright one for every other structure. Not for the outflow tract's edge.
float interiorTerm(int32_t label, float r);

// From the contrast c between the bright outline band and the surroundings,
// for every structure but the outflow tract (whose edge term is its fill score).
float edgeTerm(int32_t label, float c);

// 0.6 × min(1, edge) + 0.4 × min(1, interior).
float imageScore(float edge, float interior);

}  // namespace orbelin
