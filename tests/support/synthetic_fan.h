#pragma once
// Echo-like frames with a fan of known geometry, and what a scanner burns in
// around it: text, a depth scale, an ECG trace; dark pools inside it.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>

namespace orbelin_assess_test {

struct Fan {
    cv::Point apex;
    double halfAngleDeg;
    int radius;
};

inline cv::Point2d along(const Fan& f, double degreesFromDown, double distance) {
    const double a = degreesFromDown * M_PI / 180.0;
    return {f.apex.x + distance * std::sin(a), f.apex.y + distance * std::cos(a)};
}

// The pixels whose centres lie inside the fan, as a scanner's scan
// conversion fills them.
inline cv::Mat fanMask(const Fan& f, cv::Size size) {
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    const double half = f.halfAngleDeg * M_PI / 180.0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double dx = x - f.apex.x, dy = y - f.apex.y;
            if (dy > 0 && std::abs(std::atan2(dx, dy)) <= half && dx * dx + dy * dy <= double(f.radius) * f.radius)
                mask.at<uint8_t>(y, x) = 255;
        }
    return mask;
}

// A BGR frame: speckle inside the fan, two blood pools (one with pixels of
// 0), text in both top corners, scale ticks beside the right edge and an
// ECG trace across the bottom that crosses the fan's rim. Another `speckle`
// seed: another frame of the same recording.
inline cv::Mat fanFrame(const Fan& f, cv::Size size = {640, 480}, uint64_t speckle = 12345) {
    cv::Mat echo(size, CV_8UC1);
    cv::RNG rng(speckle);
    rng.fill(echo, cv::RNG::UNIFORM, 25, 200);
    cv::Mat pool(size, CV_8UC1);
    rng.fill(pool, cv::RNG::UNIFORM, 4, 12);
    cv::Mat pools = cv::Mat::zeros(size, CV_8UC1);
    cv::ellipse(pools, along(f, 0, 0.55 * f.radius), cv::Size(f.radius / 9, f.radius / 14), 0, 0, 360, 255,
                cv::FILLED);
    pool.copyTo(echo, pools);
    cv::ellipse(echo, along(f, 0, 0.3 * f.radius), cv::Size(f.radius / 16, f.radius / 24), 0, 0, 360, 0,
                cv::FILLED);
    cv::Mat grey = cv::Mat::zeros(size, CV_8UC1);
    echo.copyTo(grey, fanMask(f, size));

    cv::Mat frame;
    cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
    const cv::Scalar white(255, 255, 255);
    cv::putText(frame, "HR 72  15 cm", {8, 22}, cv::FONT_HERSHEY_SIMPLEX, 0.6, white, 1);
    cv::putText(frame, "1.7 MHz", {size.width - 110, 22}, cv::FONT_HERSHEY_SIMPLEX, 0.6, white, 1);
    for (int d = 60; d < f.radius; d += 60) {
        const cv::Point2d tick = along(f, f.halfAngleDeg + 3.0, d);
        cv::line(frame, tick, tick + cv::Point2d(4, 0), white, 1);
    }
    std::vector<cv::Point> ecg;
    for (int x = 0; x < size.width; x += 4)
        ecg.emplace_back(x, size.height - 30 - (x % 160 == 80 ? 18 : 0));
    cv::polylines(frame, ecg, false, cv::Scalar(0, 255, 0), 2);
    return frame;
}

}  // namespace orbelin_assess_test
