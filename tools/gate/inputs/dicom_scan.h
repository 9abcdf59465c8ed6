#pragma once
// A walk over a DICOM file's elements before DCMTK parses it. DCMTK's parser
// recurses into every sequence and inflates a deflated data set whole, so a
// few hundred bytes nesting sequences thousands deep run it off the stack,
// and a small deflated file of zeros keeps it busy for minutes. This walk
// keeps its own stack of where each sequence and item ends, inflates in
// pieces, and stops at the first element past a limit (nesting depth,
// elements, inflated bytes; --max-dicom-depth, --max-dicom-elements,
// --max-inflated-mb) or out of the standard's order.
#include <string>

namespace orbelin_gate {

// Throws InputError naming the file, the byte and the limit or fault. A file
// it passes may still be refused by DCMTK for what the walk does not check.
void scanDicomStructure(const std::string& path);

}  // namespace orbelin_gate
