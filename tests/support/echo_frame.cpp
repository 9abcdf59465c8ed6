/*
 * Paints a grey ultrasound-like frame from outlined structures and expands polygon corners into
 * closed pixel paths. The seed fixes both noise layers, so equal arguments give equal frames.
 */
#include "support/echo_frame.h"

#include <opencv2/imgproc.hpp>

namespace orbelin_test {

namespace {

constexpr int kOutflowTract = 3;

}  // namespace

cv::Mat echoFrame(cv::Size size, const std::vector<Structure>& structures, int channels,
                  uint64_t seed) {
    cv::Mat grey(size, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(grey, cv::RNG::UNIFORM, 5, 45);  // speckle
    for (const Structure& s : structures) {
        // Fewer than three points enclose no area.
        if (s.points.size() < 3) continue;
        const std::vector<std::vector<cv::Point>> polygon{s.points};
        if (s.label == kOutflowTract) {
            cv::drawContours(grey, polygon, 0, cv::Scalar(12), cv::FILLED);
            // The rim goes on after the fill, which would otherwise cover its inner half.
            cv::drawContours(grey, polygon, 0, cv::Scalar(190), 4);
        } else {
            cv::drawContours(grey, polygon, 0, cv::Scalar(170), cv::FILLED);
            cv::drawContours(grey, polygon, 0, cv::Scalar(220), 3);
        }
    }
    cv::Mat speckle(size, CV_8UC1);
    rng.fill(speckle, cv::RNG::UNIFORM, 0, 20);
    grey = grey + speckle;
    std::vector<cv::Mat> planes(static_cast<size_t>(channels), grey);
    cv::Mat frame;
    cv::merge(planes, frame);
    return frame;
}

std::vector<cv::Point> denseOutline(const std::vector<cv::Point>& corners) {
    std::vector<cv::Point> outline;
    for (size_t i = 0; i < corners.size(); ++i) {
        cv::LineIterator it(corners[i], corners[(i + 1) % corners.size()], 8);
        // Stops one pixel short of the side's end, because the next side begins with it; a single
        // corner therefore gives an empty outline.
        for (int j = 0; j + 1 < it.count; ++j, ++it) outline.push_back(it.pos());
    }
    return outline;
}

}  // namespace orbelin_test
