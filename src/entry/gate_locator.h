#pragma once
// The working object of one call: the call's structures, the frame size and
// which placement method loaded it. Its operations are the two placement
// methods, their crossings, the confidence inputs and the two score steps.
#include "entry/structure_table.h"
#include "entry/trace.h"
#include "orbelin.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <map>
#include <optional>

namespace orbelin {

using ScoreMap = std::map<int32_t, float>;

class GateLocator {
public:
    // Placement method A: from the outflow tract, or from the basal septum's
    // axis and the aortic sinus wall. Writes x and y of `placement` when it
    // finds a position.
    bool placeMethodA(RecordMap segments, Labels labels, LabelNames labelNames, NamedContours contours,
                      int32_t imageWidth, int32_t imageHeight, GatePlacement* placement,
                      bool active);
    // Placement method B: from the outflow tract, or from the basal anterior
    // septum's axis crossing the aortic sinus wall.
    bool placeMethodB(RecordMap segments, Labels labels, LabelNames labelNames, NamedContours contours,
                      int32_t imageWidth, int32_t imageHeight, GatePlacement* placement,
                      bool active, float pixelSpacing);

    // Where two segments cross inside the frame: the mean of the outline of
    // the one region both cover. `result` is left as it is unless there is
    // exactly one such region, and for ends beyond the drawing bound.
    void segmentCrossing(const cv::Point& aFrom, const cv::Point& aTo, const cv::Point& bFrom,
                         const cv::Point& bTo, cv::Point& result) const;

    // The rating of the set of structures present, for the method that ran.
    float structureSetConfidence() const;
    // How well each visited structure's outline agrees with the frame's grey
    // values, by label. Throws for an outline that is empty or leaves the
    // frame, and for a frame that has no grey form.
    void imageScores(cv::Mat image, ScoreMap& scores);
    // How completely an outline fills its minimum-area rectangle, 0.5 to 1,
    // from the number of frame pixels the outline covers as a filled polygon.
    float outlineFillScore(const PointSet& outline, int64_t filled) const;
    // The same from the outline's minimum-area rectangle.
    float outlineFillScore(const cv::RotatedRect& rect, int64_t filled) const;
    // The confidence of a placement: 0.3 × structure-set confidence plus
    // 0.7 × the method's weighting of the image scores.
    float scoreMethodA(float confidence, ScoreMap scores) const;
    float scoreMethodB(float confidence, ScoreMap scores) const;

    int32_t structureCount = 0;
    float pixelSpacing = 0.0f;
    RecordMap segments;
    Labels labels;
    NamedContours contours;
    LabelNames labelNames;
    // The outflow tract's rectangle once this call has measured it.
    std::optional<cv::RotatedRect> tractRect;
    int32_t imageHeight = 0;
    int32_t imageWidth = 0;
    bool methodBActive = false;
    bool methodAActive = false;

    // Where the call's decisions are explained; none in the exported call.
    Trace* trace = nullptr;

    // The last stage of method B without the outflow tract: from the
    // septum–wall crossing `q` and the wall rectangle with its side line
    // y = kA·x + bA to the gate. Reachable on its own for an upright wall
    // rectangle that real outlines do not produce.
    bool constructGateB(cv::Point q, const cv::RotatedRect& wall, float kA, float bA,
                        float pixelSpacing, GatePlacement* placement);

private:
    void load(RecordMap&& segments, Labels&& labels, LabelNames&& labelNames, NamedContours&& contours,
              int32_t imageWidth, int32_t imageHeight);
    // segmentCrossing of two segments given by real-valued ends, which may lie
    // far outside the frame or not be finite; (0, 0) when they do not cross.
    cv::Point crossingOf(cv::Point2f aFrom, cv::Point2f aTo, cv::Point2f bFrom, cv::Point2f bTo) const;
    bool leafletRoute(cv::Point q, float pixelSpacing, GatePlacement* placement);
    bool wallRoute(const cv::RotatedRect& wall, float t2, float kA, float bA, float pixelSpacing,
                   GatePlacement* placement);
    // Both methods' way when the outflow tract was segmented: its rectangle's
    // centre moved by the method's own pixel offset, given three structures.
    bool outflowTractWay(cv::Point2f offset, GatePlacement* placement);
    // Writes x and y of a position; false, writing nothing, without one.
    bool writeGate(const std::optional<cv::Point>& position, GatePlacement* placement);
};

// A position truncated toward zero; none when a coordinate has no int32 value.
std::optional<cv::Point> truncatedPosition(float x, float y);

// The gate distance of 0.8 cm in pixels, the spacing being centimetres per
// pixel; none when it has no int32 value.
std::optional<int32_t> gateDistancePixels(float pixelSpacing);

}  // namespace orbelin
