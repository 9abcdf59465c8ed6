#pragma once
// What a structure's image score counts and adds up on its regions and the
// crop's grey, in one pass over the crop.
#include "confidence/structure_regions.h"

#include <cstdint>

namespace orbelin {

struct RegionSums {
    int64_t bright = 0;        // interior pixels whose grey is above the interior level
    int64_t interior = 0;      // interior pixels
    int64_t bandGrey = 0;      // grey summed over band pixels above the band level
    int64_t band = 0;          // band pixels above the band level
    int64_t outsideGrey = 0;   // grey summed over the outside region
    int64_t outside = 0;       // outside pixels
};

// The band and outside sums are taken when the regions hold the grown mask;
// otherwise they stay 0. The crop's grey and the outside rows are made as
// the pass reaches them: a BGR crop's grey in registers, block by block,
// where the processor has AVX2; otherwise in `planes`' rows.
RegionSums sumRegions(const StructureRegions& regions, int interiorLevel, int bandLevel, RegionPlanes& planes);

}  // namespace orbelin
