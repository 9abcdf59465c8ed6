#include "confidence/region_sums.h"

#include <algorithm>

namespace orbelin {

namespace {

// Pixels summed in 16 bits before the totals take them: 256 × 255 fits, and
// 16-bit lanes let the loop add eight pixels at a time.
constexpr int kStretch = 256;

// One pass over the crop taking the interior's counts and, with `contrast`,
// the band's and the outside's too.
template <bool contrast>
RegionSums sumPass(const StructureRegions& r, int interiorLevel, int bandLevel) {
    const auto interiorAbove = static_cast<uint16_t>(interiorLevel);
    const auto bandAbove = static_cast<uint16_t>(bandLevel);
    RegionSums sums;
    for (int y = 0; y < r.grey.rows; ++y) {
        const uint8_t* grey = r.grey.ptr<uint8_t>(y);
        const uint8_t* band = r.band.ptr<uint8_t>(y);
        const uint8_t* interior = r.interior.ptr<uint8_t>(y);
        const uint8_t* outside = contrast ? r.outside.ptr<uint8_t>(y) : nullptr;
        for (int from = 0; from < r.grey.cols; from += kStretch) {
            const int to = std::min(r.grey.cols, from + kStretch);
            uint16_t bright = 0, inside = 0, bandGrey = 0, bandCount = 0, outsideGrey = 0, outsideCount = 0;
            for (int x = from; x < to; ++x) {
                const uint16_t g = grey[x];
                const uint16_t inInterior = interior[x];
                bright = static_cast<uint16_t>(bright + (inInterior & (g > interiorAbove)));
                inside = static_cast<uint16_t>(inside + inInterior);
                if (contrast) {
                    const uint16_t inBand = (band[x] != 0) & (g > bandAbove);
                    const uint16_t out = outside[x];
                    bandGrey = static_cast<uint16_t>(bandGrey + inBand * g);
                    bandCount = static_cast<uint16_t>(bandCount + inBand);
                    outsideGrey = static_cast<uint16_t>(outsideGrey + out * g);
                    outsideCount = static_cast<uint16_t>(outsideCount + out);
                }
            }
            sums.bright += bright;
            sums.interior += inside;
            sums.bandGrey += bandGrey;
            sums.band += bandCount;
            sums.outsideGrey += outsideGrey;
            sums.outside += outsideCount;
        }
    }
    return sums;
}

}  // namespace

RegionSums sumRegions(const StructureRegions& r, int interiorLevel, int bandLevel) {
    if (!r.outside.empty()) return sumPass<true>(r, interiorLevel, bandLevel);
    // Without the interior region drawn there is nothing to count.
    if (!r.hasInterior) return RegionSums{};
    return sumPass<false>(r, interiorLevel, bandLevel);
}

}  // namespace orbelin
