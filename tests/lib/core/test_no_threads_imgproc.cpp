// Runs the serial image operations on full frames in a process that has not
// used OpenCV yet and fails if the process gained a thread. Its own executable
// because a thread pool, once started, stays for the life of the process.
//
// The count is meaningful: cv::threshold on one 1920x1080 frame in a fresh
// process raises it (1 to 9 tasks on the development machine), and the last
// step here repeats that as a control.
#include "core/contour_tracing.h"
#include "core/serial_imgproc.h"

#include "support/thread_count.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>

namespace {


// A frame with large and small objects, holes and lines, so the contour
// operations do real work.
cv::Mat busyFrame() {
    cv::Mat frame = cv::Mat::zeros(1080, 1920, CV_8UC1);
    cv::circle(frame, {960, 540}, 400, cv::Scalar(220), cv::FILLED);
    cv::circle(frame, {960, 540}, 200, cv::Scalar(0), cv::FILLED);
    cv::circle(frame, {960, 540}, 50, cv::Scalar(180), 3);
    cv::line(frame, {0, 0}, {1919, 1079}, cv::Scalar(255), 1);
    for (int x = 20; x < 1900; x += 37) cv::circle(frame, {x, 100}, 8, cv::Scalar(150), 1);
    return frame;
}

}  // namespace

int main() {
    const int before = orbelin_test::countThreads();

    const cv::Mat grey = busyFrame();
    cv::Mat colour(grey.size(), CV_8UC3);
    cv::randu(colour, 0, 256);
    cv::Mat greyOut;
    orbelin::bgrToGreySerial(colour, greyOut);
    const std::size_t traced = orbelin::traceContours(grey).size();

    const int after = orbelin_test::countThreads();
    std::printf("threads before %d, after %d (%zu contours)\n", before, after, traced);
    if (after != before) {
        std::fprintf(stderr, "FAIL: the serial image operations started %d thread(s)\n", after - before);
        return EXIT_FAILURE;
    }

    cv::Mat control;
    cv::threshold(grey, control, 100, 255, cv::THRESH_BINARY);
    const int controlled = orbelin_test::countThreads();
    if (controlled == after)
        std::printf("note: cv::threshold did not start threads here either, so this check proves little\n");
    else
        std::printf("control: cv::threshold on the same frame raised the count to %d\n", controlled);
    return EXIT_SUCCESS;
}
