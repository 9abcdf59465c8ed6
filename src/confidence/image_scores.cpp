#include "confidence/image_score_terms.h"
#include "confidence/region_sums.h"
#include "confidence/structure_regions.h"
#include "core/min_area_rect.h"
#include "entry/gate_locator.h"

#include <cmath>

namespace orbelin {

namespace {

constexpr int kTractInteriorThreshold = 30;
constexpr int kInteriorThreshold = 80;
constexpr int kBandThreshold = 80;

// The mean as cv::mean forms it: the sum times the count's reciprocal.
float meanOf(int64_t sum, int64_t count) {
    const double reciprocal = count == 0 ? 0.0 : 1.0 / static_cast<double>(count);
    return static_cast<float>(static_cast<double>(sum) * reciprocal);
}

}  // namespace

void GateLocator::imageScores(cv::Mat image, ScoreMap& scores) {
    RegionPlanes planes(image.size(), contours);
    // The bound is read on every pass: a lookup of a missing name would add to it.
    for (size_t i = 0; i < contours.size() && i < labels.size(); ++i) {
        const int32_t label = labels[i];
        if (label == kInteratrialSeptum) break;
        const PointSet& outline = contours[labelNames[label]];
        // The outflow tract's edge term is its fill score, not a contrast.
        const Regions wanted = label == kOutflowTract ? Regions::kInteriorOnly : Regions::kWithContrast;
        const StructureRegions regions = structureRegions(image, outline, planes, wanted);
        const int interiorLevel = label == kOutflowTract ? kTractInteriorThreshold : kInteriorThreshold;
        const RegionSums sums = sumRegions(regions, interiorLevel, kBandThreshold, planes);

        const float r = sums.bright == 0
                            ? 0.0f
                            : static_cast<float>(sums.bright) / static_cast<float>(sums.interior);
        const float j = interiorTerm(label, r);

        const auto bandSum = static_cast<float>(static_cast<double>(sums.bandGrey));
        const float bandMean = sums.band == 0 ? 0.0f : bandSum / static_cast<float>(sums.band);
        const float outsideMean = meanOf(sums.outsideGrey, sums.outside);
        const float c = std::fabs(bandMean - outsideMean);
        // The fill score's frame-sized canvas holds the filled outline, all of
        // it inside the frame here, so its count is the one the regions made.
        const float s = label == kOutflowTract
                            ? outlineFillScore(minAreaRectOnce(tractRect, outline), regions.filled)
                                               : edgeTerm(label, c);

        scores[label] = imageScore(s, j);
    }
}

}  // namespace orbelin
