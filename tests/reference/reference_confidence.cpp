// The confidence inputs and the two method scores: structure regions, image
// scores, the outline fill score, the structure-set confidence.
#include <climits>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "reference/reference_locator.h"

namespace orbelin_reference {

namespace {

// Turns a placed gate into one score, from the pixels and from the labels present. imageScores
// cuts masks with regionsOf and stores a value of at most 1 per label; structureSetConfidence
// rates the label set alone; scoreMethodA and scoreMethodB weight the stored values and blend in
// that rating. They read the labels, outlines, structure count and method flags held by the
// locator, so a placement has to fill those first, and imageScores must run before the score
// methods.
float atMostOne(float v) { return v > 1.0f ? 1.0f : v; }

// The three masks hold 0 or 1, so multiplying one by the grey crop keeps the grey values inside it
// and clears the rest.
struct Regions {
    cv::Mat grey, band, interior, outside;
    bool interiorDrawn = false;
};

Regions regionsOf(const cv::Mat& image, const PointSet& outline) {
    // An empty outline, or one leaving the frame, has no crop: the call fails.
    if (outline.empty()) throw std::invalid_argument("empty outline");
    for (const cv::Point& p : outline)
        if (p.x < 0 || p.y < 0 || p.x >= image.cols || p.y >= image.rows)
            throw std::out_of_range("outline point outside the frame");
    Regions r;
    const cv::Rect crop = cv::boundingRect(outline);
    cv::cvtColor(image(crop), r.grey, cv::COLOR_BGR2GRAY, 0);

    cv::Mat full = cv::Mat::zeros(image.size(), CV_8UC1);
    cv::drawContours(full, std::vector<PointSet>{outline}, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8,
                     cv::noArray(), INT_MAX, cv::Point(0, 0));
    const cv::Mat structureMask = full(crop);

    r.band = cv::Mat::zeros(crop.size(), CV_8UC1);
    // Each outline point becomes a dot about ten pixels wide, shifted into crop coordinates. The
    // dots join into a closed band only if the points lie close together; four distant corners
    // stay four separate dots.
    for (const cv::Point& p : outline) cv::circle(r.band, p - crop.tl(), 0, cv::Scalar(1), 10, cv::LINE_8, 0);

    const cv::Mat scaled = r.band.clone() * 255;
    std::vector<PointSet> found;
    cv::findContours(scaled, found, cv::RETR_TREE, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    r.interior = cv::Mat::zeros(crop.size(), CV_8UC1);
    // A closed band gives two contours, its outer edge and the edge of its hole. With another
    // count, such as four for four separate dots, the interior stays all zero.
    r.interiorDrawn = found.size() == 2;
    if (r.interiorDrawn)
        cv::drawContours(r.interior, std::vector<PointSet>{found[1]}, 0, cv::Scalar(1), cv::FILLED,
                         cv::LINE_8, cv::noArray(), INT_MAX, cv::Point(0, 0));

    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9), cv::Point(-1, -1));
    cv::Mat grown;
    cv::dilate(structureMask, grown, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
    // The subtraction saturates: 1 - 255 becomes 0 and 1 - 0 stays 1. What remains lies more than
    // four pixels from the filled structure, which can be nothing at all.
    r.outside = cv::Mat::ones(crop.size(), CV_8UC1) - grown;
    return r;
}

// The tract and the wall score higher the fewer bright pixels they hold, other labels the reverse.
// For r = 0.5 the tract gets 0.4, the wall 0.6 and the others 0.7. r = 0 divides to infinity for
// the tract and the wall, which the caller's atMostOne turns into 1.
float interiorTerm(int32_t label, float r) {
    const double rd = r;
    if (label == kLvot) return static_cast<float>(2.0 * (0.1 / rd));
    if (label == kAorticWall) {
        if (rd < 0.3) return static_cast<float>(2.0 * (0.1 / rd));
        if (rd < 0.6) return static_cast<float>(2.0 * (0.1 / rd) + 0.2);
        return static_cast<float>(2.0 * (0.1 / rd) + 0.1);
    }
    if (rd < 0.3) return r;
    if (rd < 0.6) return static_cast<float>(rd + 0.2);
    return static_cast<float>(rd + 0.3);
}

// Results may pass 1 and are capped by the caller: a wall contrast of 60 gives 1.1. For other
// labels 69 gives 0.79 and 70 gives 0.7, so the term is not monotonic.
float edgeTerm(int32_t label, float c) {
    if (label == kAorticWall) {
        if (c < 20.0f) return 0.3f;
        if (c < 65.0f) return static_cast<float>(0.015 * c + 0.2);
        return 1.0f;
    }
    if (c < 40.0f) return 0.3f;
    if (c < 70.0f) return static_cast<float>(0.01 * c + 0.1);
    return static_cast<float>(0.01 * c);
}

// A term of weight 0 is formed and added in single precision.
float addTerm(float sum, float score, double weight) {
    if (weight == 0.0) return sum + score * 0.0f;
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(score) * weight);
}

float combined(float sum, float confidence) {
    return static_cast<float>(0.7 * static_cast<double>(sum) + 0.3 * static_cast<double>(confidence));
}

}  // namespace

void GateLocator::imageScores(cv::Mat image, ScoreMap& scores) {
    // Outlines are keyed by name, so repeated labels leave fewer outlines than labels and the last
    // labels go unscored.
    for (size_t i = 0; i < contours.size() && i < labels.size(); ++i) {
        const int32_t label = labels[i];
        // This ends the loop, so labels listed after kIas get no score either.
        if (label == kIas) break;
        const Name name = labelNames[label];
        const PointSet outline = contours[name];
        const Regions r = regionsOf(image, outline);

        cv::Mat interiorGrey;
        if (r.interiorDrawn) interiorGrey = r.interior.mul(r.grey, 1);
        if (!interiorGrey.empty())
            cv::threshold(interiorGrey, interiorGrey, label == kLvot ? 30 : 80, 0, cv::THRESH_TOZERO);
        const int bright = interiorGrey.empty() ? 0 : cv::countNonZero(interiorGrey);
        const int area = cv::countNonZero(r.interior);
        // Bright pixels are counted inside the interior, so a zero area means a zero count and
        // never reaches the division. 50 bright pixels out of 200 give 0.25.
        const float ratio = bright == 0 ? 0.0f : static_cast<float>(bright) / static_cast<float>(area);
        const float j = interiorTerm(label, ratio);

        cv::Mat bandGrey = r.band.mul(r.grey, 1);
        cv::threshold(bandGrey, bandGrey, 80, 1, cv::THRESH_TOZERO);
        const auto bandSum = static_cast<float>(cv::sum(bandGrey)[0]);
        const int bandCount = cv::countNonZero(bandGrey);
        const float bandMean = bandCount == 0 ? 0.0f : bandSum / static_cast<float>(bandCount);
        // With an empty outside mask the mean is 0, and the contrast is then the band mean itself.
        const auto outsideMean = static_cast<float>(cv::mean(r.grey, r.outside)[0]);
        const float c = std::fabs(bandMean - outsideMean);
        const float s = label == kLvot ? outlineFillScore(outline) : edgeTerm(label, c);
        scores[label] = static_cast<float>(0.6 * static_cast<double>(atMostOne(s)) +
                                           0.4 * static_cast<double>(atMostOne(j)));
    }
}

// Compares the filled pixel count with the area of the smallest rotated rectangle. The count
// includes the border pixels, so a full rectangle exceeds 1: corners (10, 10) and (30, 25) give
// 336 / 300 = 1.12. A rectangle without area divides to infinity. Both end at 1.
float GateLocator::outlineFillScore(PointSet outline) const {
    const cv::RotatedRect rect = rectangleOf(outline);
    const float rectArea = rect.size.width * rect.size.height;
    cv::Mat canvas = cv::Mat::zeros(imageHeight, imageWidth, CV_8UC1);
    cv::drawContours(canvas, std::vector<PointSet>{outline}, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8,
                     cv::noArray(), INT_MAX, cv::Point(0, 0));
    const float fill = static_cast<float>(cv::countNonZero(canvas)) / rectArea;
    float v;
    if (fill < 0.5f)
        v = 0.5f;
    else if (static_cast<double>(fill) < 0.8)
        v = fill;
    else
        v = static_cast<float>(static_cast<double>(fill) + 0.05);
    return atMostOne(v);
}

float GateLocator::structureSetConfidence() const {
    const auto has = [this](Labels wanted) {
        const auto count = static_cast<int32_t>(wanted.size());
        return containsAll(labels, wanted, structureCount, count);
    };
    float result = 0.0f;
    if (methodAActive) {
        const bool has134 = has({kIvs, kLvot, kAorticWall}), has1234 = has({kIvs, kAml, kLvot, kAorticWall});
        if (structureCount == 3)
            result = has134 ? 0.7f : 0.6f;
        else if (structureCount == 4)
            result = has1234 ? 0.85f : has134 ? 0.8f : 0.75f;
        else if (structureCount == 5)
            result = 0.95f;
        else
            result = 0.0f;
    }
    if (methodBActive) {
        const bool has34 = has({kLvot, kAorticWall}), has346 = has({kLvot, kAorticWall, kAntSeptum});
        if (structureCount == 3)
            result = has346 ? 0.85f : has34 ? 0.8f : 0.75f;
        else if (structureCount == 4)
            result = 0.95f;
        else
            result = 0.0f;
    }
    return result;
}

// Both methods weight three structures alike, without a cap.
float GateLocator::threeStructureScore(float confidence, ScoreMap& scores) const {
    float sum = 0.0f;
    // The weights add up to 1 with tract and wall present, but to 1.1 for kIvs, kAml and
    // kAorticWall, so this sum can exceed 1.
    for (int32_t i = 0; i < structureCount; ++i) {
        const int32_t l = labels[i];
        sum = addTerm(sum, scores[l], l == kLvot || l == kAorticWall ? 0.3 : 0.4);
    }
    return combined(sum, confidence);
}

float GateLocator::scoreMethodA(float confidence, ScoreMap scores) const {
    if (!methodAActive) return 0.0f;
    if (structureCount == 3) return threeStructureScore(confidence, scores);
    float sum = 0.0f;
    if (structureCount < 4) return 0.0f;
    struct Weights {
        double septum, tract, wall, other;
    };
    // The fuller set is tested first because it also contains the second one. In the first two
    // cases remaining labels weigh nothing; in the last they count 0.15 each.
    const Weights w = containsAll(labels, {kIvs, kAml, kLvot, kAorticWall}, structureCount, 4)
                          ? Weights{0.4, 0.3, 0.3, 0.0}
                      : containsAll(labels, {kIvs, kLvot, kAorticWall}, structureCount, 3)
                          ? Weights{0.3, 0.4, 0.3, 0.0}
                          : Weights{0.15, 0.4, 0.3, 0.15};
    for (int32_t i = 0; i < structureCount; ++i) {
        const int32_t l = labels[i];
        const double weight = l == kIvs ? w.septum : l == kLvot ? w.tract : l == kAorticWall ? w.wall : w.other;
        sum = addTerm(sum, scores[l], weight);
    }
    return combined(atMostOne(sum), confidence);
}

float GateLocator::scoreMethodB(float confidence, ScoreMap scores) const {
    if (!methodBActive) return 0.0f;
    if (structureCount == 3) return threeStructureScore(confidence, scores);
    float sum = 0.0f;
    if (structureCount != 4) return 0.0f;
    // Another set of four leaves the sum at 0, so only the confidence counts: 0.3 * 0.95 = 0.285.
    if (containsAll(labels, {kAntSeptum, kAml, kLvot, kAorticWall}, structureCount, 4)) {
        for (int32_t i = 0; i < structureCount; ++i) {
            const int32_t l = labels[i];
            sum = addTerm(sum, scores[l], l == kLvot || l == kAorticWall ? 0.3 : l == kAntSeptum ? 0.4 : 0.0);
        }
    }
    return combined(atMostOne(sum), confidence);
}

}  // namespace orbelin_reference
