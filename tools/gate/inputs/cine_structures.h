#pragma once
// The structures of each frame of a recording: a folder of label maps
// matched by frame number, or a JSON Lines file with one structures object
// per frame, in frame order.
#include "gate/inputs/pixel_spacing.h"
#include "gate/inputs/structures_input.h"

#include <opencv2/core/types.hpp>

#include <map>
#include <string>
#include <vector>

namespace orbelin_gate {

// Where one frame's structures are, read later on a worker.
struct StructuresRef {
    std::string where;     // for the JSON line: the file, or the file and line
    std::string labelMap;  // a label map's path, or
    std::string jsonText;  // one JSON structures object
    std::string problem;   // set when the frame has none
};

class CineStructures {
public:
    // Throws InputError when the folder or file cannot be read.
    static CineStructures open(const std::string& path);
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
};

// The records of one frame, with their pixel size resolved. Throws InputError.
FrameStructures readFrameStructures(const StructuresRef& ref, cv::Size frameSize, const SpacingSources& spacing);

}  // namespace orbelin_gate
