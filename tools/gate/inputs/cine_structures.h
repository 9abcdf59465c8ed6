#pragma once
// The structures of each frame of a recording: a folder of label maps
// matched by frame number, a JSON Lines file with one structures object
// per frame, in frame order, or a DICOM segmentation of the recording.
#include "gate/inputs/dicom_seg.h"
#include "gate/inputs/pixel_spacing.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/core/types.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelin_gate {

// Where one frame's structures are, read later on a worker.
struct StructuresRef {
    std::string where;     // for the JSON line: the file, or the file and line
    std::string labelMap;  // a label map's path, or
    std::string jsonText;  // one JSON structures object, or
    const std::vector<LabelledMask>* masks = nullptr;  // a segmentation's masks on the frame
    std::string problem;   // set when the frame has none
};

class CineStructures {
public:
    // Throws InputError when the folder or file cannot be read. A DICOM
    // file is a segmentation of `recording` (the DICOM recording, if it is
    // one), its segments named by `segments`.
    static CineStructures open(const std::string& path, const std::optional<SegmentedImage>& recording,
                               const SegmentMap& segments);
    // The structures of the frame numbered `number`, handed out `position`-th (0-based).
    StructuresRef forFrame(long number, long position) const;

    // Whether the structures are label maps, which carry no pixel size.
    bool labelMaps() const { return !jsonLines_; }
    // The JSON lines past the last frame, if any: a sign that frames and structures do not match.
    long linesBeyond(long frames) const;

private:
    std::string path_;
    std::map<long, std::string> labelMaps_;
    std::vector<std::string> lines_;
    bool jsonLines_ = false;
    std::shared_ptr<const Segmentation> segmentation_;
};

// The records of one frame, with their pixel size resolved. Throws InputError.
FrameStructures readFrameStructures(const StructuresRef& ref, cv::Size frameSize, const SpacingSources& spacing);

}  // namespace orbelin_gate
