#pragma once
// The geometry of the beam through a gate: depth, its angle to the blood
// flow, and the sample volume's place in the outflow tract.
#include "entry/structure_table.h"

#include <opencv2/core/types.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orbelin_assess {

// The outline of a structure the call gave (its label among the records and
// its outline not empty), or null.
const std::vector<cv::Point>* outlineOf(const orbelin::Structures& s, int32_t label, const orbelin::Name& name);

// The direction blood takes out of the ventricle, from two points of the
// anatomy, and the structures that gave them.
struct FlowDirection {
    cv::Point2d from, to;
    std::string structures;
};

// Blood leaves the ventricle through the outflow tract toward the aortic
// root, so the flow runs from the tract's centre to the centre of the
// aortic sinus wall (the root). The tract's own rectangle is no guide: a
// segmented tract is often wider than it is long. Without the tract, the
// channel between the septum (basal interventricular or basal anterior) and
// the anterior mitral leaflet stands for it: the flow runs from the middle
// of their centres to the root. None without the root, or when the two
// points coincide. Centres are the centres of the areas the outlines
// enclose (the mean of the points for an outline enclosing none).
std::optional<FlowDirection> flowDirection(const orbelin::Structures& s);

// The angle between the beam (apex to gate) and the flow, 0 to 90 degrees:
// Doppler measures along the beam whichever way the blood crosses it. None
// when the gate is the apex.
std::optional<double> beamFlowAngleDegrees(cv::Point2d apex, cv::Point2d gate, const FlowDirection& flow);

// Apex to gate along the beam, in centimetres.
double depthCentimetres(cv::Point2d apex, cv::Point2d gate, double centimetresPerPixel);

// The signed distance from p to the closed outline through `points` in
// order: positive inside, negative outside, 0 on it (even-odd inside test).
// None for an empty outline.
std::optional<double> signedDistance(const std::vector<cv::Point>& outline, cv::Point2d p);

// The least signed distance from the sample volume to the outline: the
// segment of `lengthPixels` centred on the gate along `beam` (a unit
// vector), or the gate alone without a beam. Positive when the whole
// volume lies inside.
std::optional<double> sampleVolumeMargin(const std::vector<cv::Point>& outline, cv::Point2d gate,
                                         std::optional<cv::Point2d> beam, double lengthPixels);

}  // namespace orbelin_assess
