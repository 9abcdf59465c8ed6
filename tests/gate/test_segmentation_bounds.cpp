// The items a segmentation makes DCMTK build an object for (its segments and
// each frame's functional groups) are counted by the walk before DCMTK
// parses the file: a file past either bound is refused at the item's byte.
#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/inputs/dicom_seg.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelin_gate {
namespace {

// Three segments over nine frames of 16x12, segmenting this image.
const std::string kLoop = std::string(ORBELIN_SEG_CORPUS) + "/binary_loop.dcm";
const char* const kSourceUid = "1.2.826.0.1.3680043.8.498.7001";

std::string refusalOf(cv::Size image) {
    try {
        Segmentation::open(kLoop, SegmentedImage{"source.dcm", kSourceUid, 3, image}, SegmentMap());
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

TEST(SegmentationBounds, SegmentsCountedBeforeTheParse) {
    const InputLimits before = inputLimits();
    InputLimits limits = before;
    limits.maxSegments = 3;
    setInputLimits(limits);
    EXPECT_EQ(refusalOf({16, 12}), "");
    limits.maxSegments = 2;
    setInputLimits(limits);
    const std::string refusal = refusalOf({16, 12});
    setInputLimits(before);
    EXPECT_NE(refusal.find("holds more than the limit of 2 segments (raise it with --max-segments) (at byte "),
              std::string::npos)
        << refusal;
}

// The masks' bound (256 Mi pixels) holds 9 frames of 5461x5461 and 8 of 5792x5792.
TEST(SegmentationBounds, FramesCountedBeforeTheParse) {
    const std::string nine = refusalOf({5461, 5461}), eight = refusalOf({5792, 5792});
    EXPECT_NE(nine.find("segments images of 16x12 pixels"), std::string::npos) << nine;
    EXPECT_NE(eight.find("holds more than 8 frames of 5792x5792, more than this tool holds (at byte "),
              std::string::npos)
        << eight;
}

}  // namespace
}  // namespace orbelin_gate
