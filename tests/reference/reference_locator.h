#pragma once
// The reference's working object and the containers it is loaded with.
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "orbelin.h"
#include "reference/reference_post_process.h"
#include "support/labels.h"

namespace orbelin_reference {

using Name = std::string;  // GBK bytes
using PointSet = std::vector<cv::Point>;
using LabelNames = std::map<int32_t, Name>;
using RecordMap = std::map<int32_t, SegmentRecord>;
using Labels = std::vector<int32_t>;
using NamedContours = std::map<Name, PointSet>;
using ScoreMap = std::map<int32_t, float>;

using orbelin_test::kAml;
using orbelin_test::kAntSeptum;
using orbelin_test::kAorticWall;
using orbelin_test::kIas;
using orbelin_test::kIvs;
using orbelin_test::kLaAntWall;
using orbelin_test::kLvAntWall;
using orbelin_test::kLvot;
using orbelin_test::kMv;

extern const Name kSeptumName, kLeafletName, kTractName, kWallName, kAnteriorSeptumName;

bool containsAll(Labels searched, Labels wanted, int32_t haystackCount, int32_t needleCount);

// cv::minAreaRect; an empty set, or one reaching beyond ±2^30, has none and
// fails the call.
cv::RotatedRect rectangleOf(const PointSet& points);

struct GateLocator {
    bool placeMethodA(RecordMap segments, Labels labels, LabelNames labelNames, NamedContours contours,
                      int32_t imageWidth, int32_t imageHeight, GatePlacement* placement, bool active);
    bool placeMethodB(RecordMap segments, Labels labels, LabelNames labelNames, NamedContours contours,
                      int32_t imageWidth, int32_t imageHeight, GatePlacement* placement, bool active,
                      float pixelSpacing);
    void segmentCrossing(const cv::Point& aFrom, const cv::Point& aTo, const cv::Point& bFrom,
                         const cv::Point& bTo, cv::Point& result) const;
    float structureSetConfidence() const;
    void imageScores(cv::Mat image, ScoreMap& scores);
    float outlineFillScore(PointSet outline) const;
    float scoreMethodA(float confidence, ScoreMap scores) const;
    float scoreMethodB(float confidence, ScoreMap scores) const;
    // Method B's last stage, from the septum–wall crossing q on.
    bool constructGateB(cv::Point q, const cv::RotatedRect& wall, float kA, float bA, float pixelSpacing,
                        GatePlacement* placement);

    int32_t structureCount = 0;
    float pixelSpacing = 0.0f;
    RecordMap segments;
    Labels labels;
    NamedContours contours;
    LabelNames labelNames;
    int32_t imageHeight = 0;
    int32_t imageWidth = 0;
    bool methodBActive = false;
    bool methodAActive = false;

    Way way = Way::NoMethod;  // the way a placement method took

private:
    void load(const RecordMap& segments, const Labels& labels, const LabelNames& labelNames,
              const NamedContours& contours, int32_t imageWidth, int32_t imageHeight);
    float threeStructureScore(float confidence, ScoreMap& scores) const;
    // segmentCrossing of segments with real-valued ends, drawn as the library
    // draws them (drawableSegment); (0, 0) when there is none.
    cv::Point crossingOf(cv::Point2f aFrom, cv::Point2f aTo, cv::Point2f bFrom, cv::Point2f bTo) const;
};

void outlineCrossing(cv::Mat mask, const cv::Point& from, const cv::Point& to, PointSet outline,
                     cv::Point& result);

}  // namespace orbelin_reference
