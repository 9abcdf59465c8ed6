#include "support/call.h"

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
    std::vector<SegmentRecord> records;
    std::vector<OutlinePoint> points;
    for (const Structure& s : structures) {
        SegmentRecord r{};
        r.label = s.label;
        r.pointCount = static_cast<int32_t>(s.points.size());
        records.push_back(r);
        for (const cv::Point& p : s.points) points.push_back(OutlinePoint{p.x, p.y});
    }
    return OrbelinPostProcess(frame.data, static_cast<uint32_t>(frame.channels()), frame.cols,
                              frame.rows, pixelSpacing, static_cast<int32_t>(records.size()),
                              records.data(), points.data(), &placement);
}

}  // namespace orbelin_test
