#pragma once
// A walk over a DICOM file's elements before DCMTK parses it. DCMTK's parser
// recurses into every sequence and inflates a deflated data set whole, so a
// few hundred bytes nesting sequences thousands deep run it off the stack,
// and a small deflated file of zeros keeps it busy for minutes. This walk
// keeps its own stack of where each sequence and item ends, inflates in
// pieces, and stops at the first element past a limit (nesting depth,
// elements, inflated bytes; --max-dicom-depth, --max-dicom-elements,
// --max-inflated-mb) or out of the standard's order.
#include <cstdint>
#include <string>
#include <vector>

namespace orbelin_gate {

// A sequence of the top-level data set whose items are counted as the walk
// passes them: a reader that builds an object for each item bounds them
// before DCMTK parses any. Past `most` items the file is refused with
// `refusal` ("holds more than 1024 segments ...").
struct CountedSequence {
    uint32_t tag;  // group << 16 | element
    uint64_t most;
    std::string refusal;
};

// Throws InputError naming the file, the byte and the limit or fault. A file
// it passes may still be refused by DCMTK for what the walk does not check.
void scanDicomStructure(const std::string& path, const std::vector<CountedSequence>& counted = {});
// The same over a file in memory, `name` naming it in complaints.
void scanDicomStructure(const std::string& name, const std::string& bytes,
                        const std::vector<CountedSequence>& counted = {});

}  // namespace orbelin_gate
