// The grey conversion and the region sums read no byte past a frame's last
// pixel, vector paths included: the frames here end where an unreadable page
// begins, so a read beyond them stops the test.
#include "confidence/region_sums.h"
#include "confidence/structure_regions.h"
#include "core/serial_imgproc.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace orbelin;

namespace {

// `bytes` writable bytes followed directly by a page that cannot be read.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t bytes) {
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        mapped_ = (bytes + page - 1) / page * page + page;
        void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<uint8_t*>(base);
        if (mprotect(base_ + mapped_ - page, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
        data_ = base_ + mapped_ - page - bytes;
    }
    ~GuardedBytes() { munmap(base_, mapped_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* data() const { return data_; }

private:
    uint8_t* base_;
    uint8_t* data_;
    size_t mapped_;
};

// A random BGR frame in guarded memory, in colour or grey (each pixel's
// three bytes equal, as echo frames are, which is turned grey another way).
struct GuardedFrame {
    GuardedBytes bytes;
    cv::Mat frame;
    GuardedFrame(cv::Size size, cv::RNG& rng, bool grey)
        : bytes(static_cast<size_t>(size.area()) * 3), frame(size, CV_8UC3, bytes.data()) {
        if (!grey) {
            rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
            return;
        }
        cv::Mat values(size, CV_8UC1);
        rng.fill(values, cv::RNG::UNIFORM, 0, 256);
        cv::cvtColor(values, frame, cv::COLOR_GRAY2BGR);
        CV_Assert(frame.data == bytes.data());
    }
};

bool identical(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a.reshape(1) != b.reshape(1)) == 0;
}

// Widths around the vector block of 32 pixels, its last group and its tail.
const std::vector<cv::Size> kSizes = {{32, 1}, {33, 1}, {47, 2}, {64, 3}, {95, 1}, {100, 2}, {31, 4}};

}  // namespace

TEST(ReadBounds, GreyConversionStopsAtTheFramesEnd) {
    cv::RNG rng(7);
    for (const bool grey : {false, true}) {
        for (const cv::Size size : kSizes) {
            GuardedFrame guarded(size, rng, grey);
            cv::Mat want, got;
            cv::cvtColor(guarded.frame.clone(), want, cv::COLOR_BGR2GRAY);
            bgrToGreySerial(guarded.frame, got);
            EXPECT_TRUE(identical(got, want)) << size << (grey ? " grey" : " colour");
        }
    }
}

TEST(ReadBounds, RegionSumsStopAtTheFramesEnd) {
    cv::RNG rng(8);
    for (const bool grey : {false, true}) {
        for (const cv::Size size : {cv::Size(40, 24), cv::Size(33, 30), cv::Size(64, 20), cv::Size(100, 40)}) {
            GuardedFrame guarded(size, rng, grey);
            const cv::Mat copy = guarded.frame.clone();
            // A box reaching the frame's last pixel, so its crop ends with the frame.
            const int right = size.width - 1, bottom = size.height - 1;
            const std::vector<cv::Point> outline = {{0, 2}, {right, 0}, {right, bottom}, {1, bottom}};
            const auto sums = [&outline](const cv::Mat& frame, Regions wanted) {
                RegionPlanes planes(frame.size(), NamedContours{{"", outline}});
                const StructureRegions regions = structureRegions(frame, outline, planes, wanted);
                return sumRegions(regions, 80, 80, planes);
            };
            for (const Regions wanted : {Regions::kWithContrast, Regions::kInteriorOnly}) {
                const RegionSums got = sums(guarded.frame, wanted), want = sums(copy, wanted);
                const std::string what =
                    std::to_string(size.width) + "x" + std::to_string(size.height) + (grey ? " grey" : " colour");
                EXPECT_EQ(got.bright, want.bright) << what;
                EXPECT_EQ(got.bandGrey, want.bandGrey) << what;
                EXPECT_EQ(got.outsideGrey, want.outsideGrey) << what;
            }
        }
    }
}
