#pragma once
// A DICOM Segmentation object (binary or fractional, single- or
// multi-frame) read with DCMTK's dcmseg: each segment's mask on each frame
// of the image it segments, the segments named as structure labels.
#include "gate/inputs/mask_outlines.h"
#include "gate/inputs/segment_map.h"

#include <opencv2/core/types.hpp>

#include <map>
#include <string>
#include <vector>

namespace orbelin_gate {

// The image a segmentation must segment.
struct SegmentedImage {
    std::string file;         // named in complaints
    std::string instanceUid;  // its SOP Instance UID
    int frames = 1;
    cv::Size size;
};

class Segmentation {
public:
    // Matches every segmentation frame to its source frame through its
    // Derivation Image Sequence (Referenced SOP Instance UID and Referenced
    // Frame Number), never by its place in the file. Throws InputError for a
    // file that is not a segmentation of `image`, is damaged, or whose
    // segments cannot be told apart as structures; warns (on stderr) of a
    // segment that maps to no structure and of overlapping segments.
    static Segmentation open(const std::string& path, const SegmentedImage& image, const SegmentMap& map);

    // The masks on source frame `number` (1-based), by structure label;
    // empty when nothing was segmented there.
    const std::vector<LabelledMask>& masksOn(long number) const;

private:
    std::map<long, std::vector<LabelledMask>> frames_;
};

}  // namespace orbelin_gate
