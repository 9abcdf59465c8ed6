#pragma once
// Outlines drawn at random for the tests of the image operations: the kinds a
// host sends and the kinds that break shortcuts.
#include <opencv2/imgproc.hpp>

#include <vector>

namespace orbelin_test {

// Traced boundaries of filled polygons and of overlapping discs (holes
// included), scattered points, straight lines and repeated single points,
// many of them on the frame's edges; never empty, always inside `frame`.
inline std::vector<cv::Point> randomOutline(cv::RNG& rng, cv::Size frame) {
    const auto point = [&] { return cv::Point(rng.uniform(0, frame.width), rng.uniform(0, frame.height)); };
    std::vector<cv::Point> out;
    const auto traceInto = [&out](const cv::Mat& shapes, int mode) {
        std::vector<std::vector<cv::Point>> traced;
        cv::findContours(shapes, traced, mode, cv::CHAIN_APPROX_NONE);
        for (const auto& t : traced) out.insert(out.end(), t.begin(), t.end());
    };
    cv::Mat shapes = cv::Mat::zeros(frame, CV_8UC1);
    switch (rng.uniform(0, 6)) {
        case 0:
        case 1: {
            std::vector<cv::Point> polygon;
            for (int i = rng.uniform(3, 9); i > 0; --i) polygon.push_back(point());
            cv::fillPoly(shapes, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255));
            traceInto(shapes, cv::RETR_EXTERNAL);
            break;
        }
        case 2:
            for (int i = rng.uniform(1, 4); i > 0; --i)
                cv::circle(shapes, point(), rng.uniform(1, 40), cv::Scalar(255), cv::FILLED);
            if (rng.uniform(0, 2) == 0) cv::circle(shapes, point(), rng.uniform(1, 20), cv::Scalar(0), cv::FILLED);
            traceInto(shapes, cv::RETR_TREE);
            break;
        case 3:
            for (int i = rng.uniform(1, 40); i > 0; --i) out.push_back(point());
            break;
        case 4: {
            cv::LineIterator line(cv::Rect(cv::Point(), frame), point(), point());
            for (int i = 0; i < line.count; ++i, ++line) out.push_back(line.pos());
            break;
        }
        default:
            out.assign(static_cast<size_t>(rng.uniform(1, 4)), point());
            break;
    }
    if (out.empty()) out.push_back(point());
    return out;
}

}  // namespace orbelin_test
