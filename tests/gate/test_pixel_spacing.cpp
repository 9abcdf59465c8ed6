// Where a frame's pixel size comes from when the DICOM file has no region
// that holds the structures: its Pixel Spacing (the mean of a row and a
// column spacing that agree), refused when the pixels are not square, and
// never the structures file's own value behind the back of regions that
// hold none of them.
#include "gate/common/input_error.h"
#include "gate/inputs/pixel_spacing.h"

#include <gtest/gtest.h>

namespace orbelin_gate {
namespace {

const std::vector<OutlinePoint> kPoints = {{10, 10}, {20, 30}};

ResolvedSpacing fromFile(const RegionCalibration& c, std::optional<double> declared = std::nullopt) {
    return resolveSpacing({std::nullopt, &c}, kPoints, declared, "no pixel size");
}

TEST(PixelSpacing, PixelSpacingIsTheMeanOfRowAndColumn) {
    RegionCalibration c;
    c.file = "frame.dcm";
    c.pixelSpacingMm = {0.3, 0.3003};  // 0.1 % apart: square enough
    const ResolvedSpacing s = fromFile(c);
    EXPECT_DOUBLE_EQ(s.cm, 0.030015);
    EXPECT_EQ(s.source, SpacingSource::PixelSpacing);
    c.pixelSpacingMm = {0.3, 0.302};  // 0.7 % apart: not square
    EXPECT_THROW(fromFile(c), InputError);
    c.pixelSpacingMm.clear();
    c.imagerPixelSpacingMm = {0.25, 0.302};
    EXPECT_THROW(fromFile(c), InputError);
}

TEST(PixelSpacing, RegionsHoldingNoStructureAreNotPassedOver) {
    RegionCalibration c;
    c.file = "frame.dcm";
    // The file has an ultrasound region sequence, none of it a tissue region
    // holding the outlines, and no Pixel Spacing: the structures file's own
    // value would hide that the outlines or the file are wrong.
    c.hasSequence = true;
    EXPECT_THROW(fromFile(c, 0.03), InputError);
    // Without a sequence the structures file's value is the size.
    c.hasSequence = false;
    const ResolvedSpacing s = fromFile(c, 0.03);
    EXPECT_EQ(s.cm, 0.03);
    EXPECT_EQ(s.source, SpacingSource::Structures);
}

}  // namespace
}  // namespace orbelin_gate
