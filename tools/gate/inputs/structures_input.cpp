#include "gate/inputs/structures_input.h"

#include "gate/common/input_error.h"
#include "gate/inputs/file_access.h"
#include "gate/inputs/mask_outlines.h"

#include <opencv2/imgcodecs.hpp>

namespace orbelin_gate {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The frame's DICOM region that holds the structures, whichever source gave
// the pixel size: the assessment keeps the imaging sector within it.
void addRegion(FrameStructures& s, const SpacingSources& spacing) {
    if (spacing.calibration) s.facts.region = regionGeometry(*spacing.calibration, s.points);
}

}  // namespace

FrameStructures labelMapStructures(const std::string& path, cv::Size frameSize, const SpacingSources& spacing) {
    const std::string missing = "'" + path + "' is a label map, which needs --pixel-spacing";
    // Said before the map is read: nothing in it could give the size.
    if (!spacing.option && !spacing.calibration) throw InputError(missing);
    FrameStructures s = structuresFromLabelMap(path, frameSize);
    const ResolvedSpacing resolved = resolveSpacing(spacing, s.points, std::nullopt, missing);
    s.pixelSpacing = resolved.cm;
    s.spacingSource = resolved.source;
    addRegion(s, spacing);
    return s;
}

FrameStructures segmentationStructures(const std::vector<LabelledMask>& masks, const std::string& path,
                                       const SpacingSources& spacing) {
    FrameStructures s = structuresFromMasks(masks);
    const ResolvedSpacing resolved = resolveSpacing(
        spacing, s.points, std::nullopt, "'" + path + "' is a segmentation, which needs --pixel-spacing");
    s.pixelSpacing = resolved.cm;
    s.spacingSource = resolved.source;
    addRegion(s, spacing);
    return s;
}

FrameStructures jsonStructures(const std::string& text, const std::string& where, const SpacingSources& spacing) {
    try {
        std::optional<double> declared;
        FrameStructures s = structuresFromJson(text, declared);
        const ResolvedSpacing resolved =
            resolveSpacing(spacing, s.points, declared, "no pixel_spacing (or give --pixel-spacing)");
        s.pixelSpacing = resolved.cm;
        s.spacingSource = resolved.source;
        addRegion(s, spacing);
        return s;
    } catch (const InputError& e) {
        throw InputError(where + ": " + e.what());
    }
}

FrameStructures readStructures(const std::string& path, cv::Size frameSize, const SpacingSources& spacing) {
    requireReadable(path);
    if (!endsWith(path, ".json") && cv::haveImageReader(path)) return labelMapStructures(path, frameSize, spacing);
    return jsonStructures(readTextFile(path), "'" + path + "'", spacing);
}

}  // namespace orbelin_gate
