// Makes every sample call, on every way through the library and on echo-sized
// frames, in a process that has used OpenCV for nothing but building the
// samples, and fails if the process gained a thread. Its own executable:
// a thread pool, once started, stays for the life of the process.
//
// The count is meaningful only if a parallel OpenCV call would raise it; the
// last step makes one (cv::threshold on a 1920x1080 frame) as the control,
// and a control that starts no thread fails the check as inconclusive.
#include "sample_calls.h"

#include "support/thread_count.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>

int main() {
    using namespace orbelin_robustness;
    const int atStart = orbelin_test::countThreads();
    const std::vector<SampleCall> calls = sampleCalls();
    const int built = orbelin_test::countThreads();
    if (built != atStart) {
        std::fprintf(stderr, "FAIL: building the samples started %d thread(s); nothing can be concluded\n",
                     built - atStart);
        return EXIT_FAILURE;
    }

    bool failed = false;
    for (const SampleCall& call : calls) {
        const SampleOutcome outcome = runSample(call);
        const int now = orbelin_test::countThreads();
        std::printf("%-48s threads %d\n", call.name.c_str(), now);
        if (!asExpected(call, outcome)) {
            std::fprintf(stderr, "FAIL: %s did not take its way through the library\n", call.name.c_str());
            failed = true;
        }
        if (now != atStart) {
            std::fprintf(stderr, "FAIL: %s raised the thread count from %d to %d\n", call.name.c_str(), atStart,
                         now);
            failed = true;
            break;  // later calls would only inherit the pool
        }
    }
    if (failed) return EXIT_FAILURE;

    const cv::Mat grey(1080, 1920, CV_8UC1, cv::Scalar(120));
    cv::Mat control;
    cv::threshold(grey, control, 100, 255, cv::THRESH_BINARY);
    const int controlled = orbelin_test::countThreads();
    std::printf("control: cv::threshold on a 1920x1080 frame took the count from %d to %d\n", atStart,
                controlled);
    if (controlled == atStart) {
        std::fprintf(stderr, "FAIL: the control started no thread, so the count proves nothing here\n");
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
