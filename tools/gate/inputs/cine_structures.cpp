#include "gate/inputs/cine_structures.h"

#include "gate/common/input_error.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/frame_input.h"
#include "gate/inputs/numbered_files.h"

#include <filesystem>
#include <sstream>

namespace orbelin_gate {

CineStructures CineStructures::open(const std::string& path, const std::optional<SegmentedImage>& recording,
                                    const SegmentMap& segments) {
    CineStructures c;
    c.path_ = path;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        c.labelMaps_ = numberedImages(path);
        if (c.labelMaps_.empty()) throw InputError("'" + path + "' holds no numbered label maps");
        return c;
    }
    requireReadable(path);
    if (isDicomPath(path)) {
        if (!recording)
            throw InputError("'" + path + "' is a DICOM segmentation: the recording must be the DICOM file it segments");
        c.segmentation_ = std::make_shared<const Segmentation>(Segmentation::open(path, *recording, segments));
        return c;
    }
    c.jsonLines_ = true;
    std::istringstream text(readTextFile(path));
    for (std::string line; std::getline(text, line);) c.lines_.push_back(line);
    return c;
}

StructuresRef CineStructures::forFrame(long number, long position) const {
    StructuresRef r;
    if (segmentation_) {
        r.where = path_;
        r.masks = &segmentation_->masksOn(number);
        return r;
    }
    if (!jsonLines_) {
        const auto found = labelMaps_.find(number);
        r.where = found == labelMaps_.end() ? path_ : found->second;
        if (found == labelMaps_.end())
            r.problem = "'" + path_ + "' has no label map numbered " + std::to_string(number);
        else
            r.labelMap = found->second;
        return r;
    }
    r.where = path_ + ":" + std::to_string(position + 1);
    if (position >= static_cast<long>(lines_.size()))
        r.problem = "'" + path_ + "' has " + std::to_string(lines_.size()) + " lines, none for frame " +
                    std::to_string(number);
    else
        r.jsonText = lines_[static_cast<size_t>(position)];
    return r;
}

long CineStructures::linesBeyond(long frames) const {
    return jsonLines_ && static_cast<long>(lines_.size()) > frames ? static_cast<long>(lines_.size()) - frames : 0;
}

FrameStructures readFrameStructures(const StructuresRef& ref, cv::Size frameSize, const SpacingSources& spacing) {
    if (!ref.problem.empty()) throw InputError(ref.problem);
    if (ref.masks) return segmentationStructures(*ref.masks, ref.where, spacing);
    if (!ref.labelMap.empty()) return labelMapStructures(ref.labelMap, frameSize, spacing);
    return jsonStructures(ref.jsonText, "'" + ref.where + "'", spacing);
}

}  // namespace orbelin_gate
