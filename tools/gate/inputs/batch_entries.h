#pragma once
// Which frames a batch holds, in the order their lines are printed.
#include <string>
#include <vector>

namespace orbelin_gate {

struct BatchEntry {
    std::string frame;
    std::string structures;
    std::string problem;  // set when the entry itself names no usable pair
};

// A folder gives its NAME.json files in name order, each paired with the
// image NAME.<ext> beside it; any other path is read as a list file.
// Throws InputError when the folder or list cannot be read.
std::vector<BatchEntry> batchEntries(const std::string& listOrFolder);

}  // namespace orbelin_gate
