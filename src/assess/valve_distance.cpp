#include "assess/valve_distance.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbelin_assess {

namespace {

// The distances t at which the line p + t u crosses the closed outline.
std::vector<double> crossings(const std::vector<cv::Point>& outline, cv::Point2d p, cv::Point2d u) {
    std::vector<double> ts;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const cv::Point2d a = cv::Point2d(outline[j]) - p, b = cv::Point2d(outline[i]) - p;
        // Sides of the line the two ends lie on (0: on it).
        const double da = u.cross(a), db = u.cross(b);
        if (da == db) {
            if (da == 0.0) ts.insert(ts.end(), {a.dot(u), b.dot(u)});
            continue;
        }
        if ((da > 0.0) == (db > 0.0) && da != 0.0 && db != 0.0) continue;
        ts.push_back((a + (da / (da - db)) * (b - a)).dot(u));
    }
    return ts;
}

}  // namespace

std::optional<ValvePlane> valvePlane(const orbelin::Structures& s, const FlowDirection& flow) {
    using namespace orbelin;
    const std::vector<cv::Point>* root = outlineOf(s, kAorticSinusWall, kAorticSinusWallName);
    if (!root) return std::nullopt;
    const cv::Point2d d = flow.to - flow.from;
    const cv::Point2d u = d / std::sqrt(d.dot(d));
    const std::vector<double> intoRoot = crossings(*root, flow.from, u);
    if (intoRoot.empty()) return std::nullopt;
    const double rootStart = *std::min_element(intoRoot.begin(), intoRoot.end());
    if (const std::vector<cv::Point>* tract = outlineOf(s, kOutflowTract, kOutflowTractName)) {
        const std::vector<double> outOfTract = crossings(*tract, flow.from, u);
        if (!outOfTract.empty()) {
            const double tractEnd = *std::max_element(outOfTract.begin(), outOfTract.end());
            return ValvePlane{0.5 * (tractEnd + rootStart), "where the outflow tract's outline meets the aortic root's"};
        }
    }
    return ValvePlane{rootStart, "the aortic root's ventricular end"};
}

double valveDistance(const ValvePlane& valve, const FlowDirection& flow, cv::Point2d gate) {
    const cv::Point2d d = flow.to - flow.from;
    return valve.along - (gate - flow.from).dot(d / std::sqrt(d.dot(d)));
}

bool withinValveBand(double distanceMm, double gateLengthMm) {
    const double half = 0.5 * gateLengthMm;
    return distanceMm >= kValveNearestMm - half && distanceMm <= kValveFarthestMm + half;
}

}  // namespace orbelin_assess
