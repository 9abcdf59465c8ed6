#pragma once
// Which structure label each segment of a DICOM segmentation stands for:
// a default table by segment label and Segmented Property Type code, which
// a --segment-map file overrides label by label.
#include <map>
#include <optional>
#include <string>

namespace orbelin_gate {

struct SegmentIdentity {
    std::string label;       // Segment Label
    std::string codeValue;   // Segmented Property Type Code Sequence
    std::string codeScheme;
};

class SegmentMap {
public:
    // The default table alone.
    SegmentMap() = default;
    // The default table under the file's entries: a JSON object from segment
    // label (case-insensitive) to a structure label 1 to 9, or null for a
    // segment to leave out. Throws InputError.
    static SegmentMap fromFile(const std::string& path);
    // fromFile when a path is given, else the default table.
    static SegmentMap load(const std::optional<std::string>& path);

    struct Choice {
        std::optional<int> structure;  // none: the segment is left out
        bool chosenByMap = false;      // the --segment-map file named it
    };
    Choice structureFor(const SegmentIdentity& segment) const;

private:
    std::map<std::string, std::optional<int>> overrides_;  // by lower-case label
};

}  // namespace orbelin_gate
