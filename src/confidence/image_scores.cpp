#include "confidence/image_score_terms.h"
#include "confidence/structure_regions.h"
#include "core/serial_imgproc.h"
#include "core/weighted_score.h"
#include "entry/gate_locator.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace orbelin {

namespace {

constexpr int kTractInteriorThreshold = 30;
constexpr int kInteriorThreshold = 80;
constexpr int kBandThreshold = 80;

}  // namespace

void GateLocator::imageScores(cv::Mat image, ScoreMap& scores) {
    // The bound is read on every pass: a lookup of a missing name would add to it.
    for (size_t i = 0; i < contours.size() && i < labels.size(); ++i) {
        const int32_t label = labels[i];
        if (label == kInteratrialSeptum) break;
        const Name name = labelNames[label];
        const PointSet outline = contours[name];
        const StructureRegions regions = structureRegions(image, outline);

        int bright = 0;
        if (regions.hasInterior) {
            cv::Mat interiorGrey = regions.interior.mul(regions.grey, 1);
            const int threshold = label == kOutflowTract ? kTractInteriorThreshold : kInteriorThreshold;
            thresholdSerial(interiorGrey, interiorGrey, threshold, 0, cv::THRESH_TOZERO);
            bright = cv::countNonZero(interiorGrey);
        }
        const int area = cv::countNonZero(regions.interior);
        const float r = bright == 0 ? 0.0f : static_cast<float>(bright) / static_cast<float>(area);
        const float j = interiorTerm(label, r);

        cv::Mat bandGrey = regions.band.mul(regions.grey, 1);
        thresholdSerial(bandGrey, bandGrey, kBandThreshold, 1, cv::THRESH_TOZERO);
        const auto bandSum = static_cast<float>(cv::sum(bandGrey)[0]);
        const int bandCount = cv::countNonZero(bandGrey);
        const float bandMean = bandCount == 0 ? 0.0f : bandSum / static_cast<float>(bandCount);
        const auto outsideMean = static_cast<float>(cv::mean(regions.grey, regions.outside)[0]);
        const float c = std::fabs(bandMean - outsideMean);
        const float s = label == kOutflowTract ? outlineFillScore(outline) : edgeTerm(label, c);

        scores[label] = imageScore(s, j);
    }
}

}  // namespace orbelin
