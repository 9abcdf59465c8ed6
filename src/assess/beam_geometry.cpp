#include "assess/beam_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbelin_assess {

const std::vector<cv::Point>* outlineOf(const orbelin::Structures& s, int32_t label, const orbelin::Name& name) {
    if (std::find(s.labels.begin(), s.labels.end(), label) == s.labels.end()) return nullptr;
    const auto found = s.contours.find(name);
    if (found == s.contours.end() || found->second.empty()) return nullptr;
    return &found->second;
}

namespace {

// Points along the sample volume at which its margin is measured.
constexpr int kSampleVolumeSteps = 16;

std::optional<cv::Point2d> centreOf(const orbelin::Structures& s, int32_t label, const orbelin::Name& name) {
    const std::vector<cv::Point>* outline = outlineOf(s, label, name);
    if (!outline) return std::nullopt;
    const std::vector<cv::Point>& p = *outline;
    // The shoelace sums in double: outline points reach +-2^30.
    double a = 0, cx = 0, cy = 0, mx = 0, my = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const cv::Point2d u = p[i], v = p[(i + 1) % p.size()];
        const double cross = u.x * v.y - v.x * u.y;
        a += cross;
        cx += (u.x + v.x) * cross;
        cy += (u.y + v.y) * cross;
        mx += u.x;
        my += u.y;
    }
    if (a == 0.0) return cv::Point2d(mx / static_cast<double>(p.size()), my / static_cast<double>(p.size()));
    return cv::Point2d(cx / (3.0 * a), cy / (3.0 * a));
}

double distanceToSegment(cv::Point2d p, cv::Point2d a, cv::Point2d b) {
    const cv::Point2d d = b - a;
    const double length2 = d.dot(d);
    const double t = length2 > 0.0 ? std::clamp((p - a).dot(d) / length2, 0.0, 1.0) : 0.0;
    const cv::Point2d q = a + t * d - p;
    // hypot: a sample volume of an absurd pixel size reaches 1e299 pixels
    // and more, whose square overflows.
    return std::hypot(q.x, q.y);
}

}  // namespace

std::optional<FlowDirection> flowDirection(const orbelin::Structures& s) {
    using namespace orbelin;
    const auto root = centreOf(s, kAorticSinusWall, kAorticSinusWallName);
    if (!root) return std::nullopt;
    FlowDirection f;
    f.to = *root;
    if (const auto tract = centreOf(s, kOutflowTract, kOutflowTractName)) {
        f.from = *tract;
        f.structures = "outflow tract centre to aortic sinus wall centre";
    } else {
        const auto leaflet = centreOf(s, kMitralLeafletAnterior, kMitralLeafletAnteriorName);
        auto septum = centreOf(s, kBasalSeptum, kBasalSeptumName);
        std::string septumName = "basal interventricular septum";
        if (!septum) {
            septum = centreOf(s, kBasalAnteriorSeptum, kBasalAnteriorSeptumName);
            septumName = "basal anterior septum";
        }
        if (!leaflet || !septum) return std::nullopt;
        f.from = (*leaflet + *septum) * 0.5;
        f.structures = "midpoint of the " + septumName +
                       " and anterior mitral leaflet centres to aortic sinus wall centre";
    }
    if (f.from == f.to) return std::nullopt;
    return f;
}

std::optional<double> beamFlowAngleDegrees(cv::Point2d apex, cv::Point2d gate, const FlowDirection& flow) {
    const cv::Point2d beam = gate - apex, along = flow.to - flow.from;
    const double norms = std::sqrt(beam.dot(beam)) * std::sqrt(along.dot(along));
    if (norms == 0.0) return std::nullopt;
    const double c = std::min(1.0, std::abs(beam.dot(along)) / norms);
    return std::acos(c) * 180.0 / M_PI;
}

double depthCentimetres(cv::Point2d apex, cv::Point2d gate, double centimetresPerPixel) {
    const cv::Point2d d = gate - apex;
    return std::sqrt(d.dot(d)) * centimetresPerPixel;
}

std::optional<double> signedDistance(const std::vector<cv::Point>& outline, cv::Point2d p) {
    if (outline.empty()) return std::nullopt;
    double nearest = std::numeric_limits<double>::infinity();
    bool inside = false;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const cv::Point2d a = outline[j], b = outline[i];
        nearest = std::min(nearest, distanceToSegment(p, a, b));
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    if (nearest == 0.0) return 0.0;
    return inside ? nearest : -nearest;
}

std::optional<double> sampleVolumeMargin(const std::vector<cv::Point>& outline, cv::Point2d gate,
                                         std::optional<cv::Point2d> beam, double lengthPixels) {
    std::optional<double> least = signedDistance(outline, gate);
    if (!least || !beam) return least;
    for (int i = 0; i <= kSampleVolumeSteps; ++i) {
        const double t = (static_cast<double>(i) / kSampleVolumeSteps - 0.5) * lengthPixels;
        least = std::min(*least, *signedDistance(outline, gate + t * *beam));
    }
    return least;
}

}  // namespace orbelin_assess
