/*
 * Picks the reader for a structures file, label map or JSON, and makes sure the file is readable
 * before either is tried.
 */
#include "gate/structures_input.h"

#include "gate/file_access.h"
#include "gate/input_error.h"

#include <opencv2/imgcodecs.hpp>

namespace orbelin_gate {

namespace {

// The length is compared first, because the unsigned subtraction would wrap for a string shorter
// than the tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

FrameStructures readStructures(const std::string& path, cv::Size frameSize,
                               std::optional<double> spacingOption) {
    requireReadable(path);
    // The name is tested first, so a .json file is never probed as an image.
    if (!endsWith(path, ".json") && cv::haveImageReader(path)) {
        if (!spacingOption)
            throw InputError("'" + path + "' is a label map, which needs --pixel-spacing");
        return structuresFromLabelMap(path, frameSize, *spacingOption);
    }
    try {
        return structuresFromJson(readWholeFile(path), spacingOption);
    } catch (const InputError& e) {
        // The JSON reader sees only the text, so the path is added to its message here.
        throw InputError("'" + path + "': " + e.what());
    }
}

}  // namespace orbelin_gate
