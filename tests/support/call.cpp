/*
 * Turns a Call into one invocation of the exported function, with its structures flattened into
 * two arrays, and computes rotated rectangles as pixel corners.
 */
#include "support/call.h"

#include "support/call_generator.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace orbelin_test {

std::vector<cv::Point> rotatedRectangle(cv::Point2f centre, cv::Size2f size, float degrees) {
    cv::Point2f c[4];
    cv::RotatedRect(centre, size, degrees).points(c);
    std::vector<cv::Point> p;
    for (const cv::Point2f& q : c) p.emplace_back(cvRound(q.x), cvRound(q.y));
    return p;
}

bool Call::run(GatePlacement& placement) const {
    // `b` owns both arrays and must outlive the call below, which gets raw pointers into them.
    const CallBuffers b = callBuffers(structures);
    return OrbelinPostProcess(frame.data, static_cast<uint32_t>(frame.channels()), frame.cols,
                              frame.rows, pixelSpacing, static_cast<int32_t>(b.records.size()),
                              b.records.data(), b.points.data(), &placement);
}

}  // namespace orbelin_test
