#pragma once
// How far the gate lies from the aortic valve, along the flow.
//
// A pulsed-wave gate for the outflow tract's velocity goes just proximal to
// the aortic valve: "Recommendations on the Echocardiographic Assessment of
// Aortic Valve Stenosis: A Focused Update from the European Association of
// Cardiovascular Imaging and the American Society of Echocardiography"
// (2017) puts the sample volume in the tract from the apical five-chamber
// or long-axis view, 0.5 to 1.0 cm on the ventricular side of the valve,
// where the flow is laminar and its diameter is measured: nearer, the flow
// already speeds up toward the valve (and a stenotic one); past the valve it
// is the jet through it; deeper in the ventricle it is slower than at the
// valve and no longer where the tract's area was measured.
#include "assess/beam_geometry.h"
#include "entry/structure_table.h"

#include <opencv2/core/types.hpp>

#include <optional>

namespace orbelin_assess {

// The guideline's band, in millimetres on the ventricular side of the valve.
constexpr double kValveNearestMm = 5.0;
constexpr double kValveFarthestMm = 10.0;

// The aortic valve plane on the flow's line (the line through flow.from
// along flow.from -> flow.to): `along` its distance from flow.from toward
// flow.to, in pixels; `structures` says which outlines gave it.
struct ValvePlane {
    double along;
    const char* structures;
};

// The aortic annulus is where the outflow tract ends and the aortic root's
// sinuses begin: on the flow's line, midway between where the line leaves
// the tract's outline last and where it first meets the root's (the two
// coincide when they touch, as a label map's do; a gap or an overlap moves
// the plane by half of it). Without a tract outline (the wall-line and
// septum ways) or when the line misses it, the root's first meeting alone:
// the sinus wall's ventricular end, which lies at the annulus. None without
// the root, or when the line misses its outline.
//
// Limits: the plane is taken square to the flow, so for a gate off the
// tract's axis an annulus that is oblique to the flow puts it off by the
// obliquity times the gate's distance from the axis; and an outline that
// stops short of the valve, or runs into the root, moves it with it.
std::optional<ValvePlane> valvePlane(const orbelin::Structures& s, const FlowDirection& flow);

// The gate's distance from the valve plane along the flow, in pixels:
// positive on the ventricular side (before the valve, as blood flows),
// negative past it on the aortic side.
double valveDistance(const ValvePlane& valve, const FlowDirection& flow, cv::Point2d gate);

// Whether a gate `distanceMm` from the valve samples the guideline's band:
// its sample volume of `gateLengthMm`, centred on the gate along the beam,
// reaches into kValveNearestMm to kValveFarthestMm. The outlines place the
// valve to about a pixel; the sample volume's half length is the tolerance
// a sonographer's gate has too.
bool withinValveBand(double distanceMm, double gateLengthMm);

}  // namespace orbelin_assess
