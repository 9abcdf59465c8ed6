#pragma once
#include <string>

namespace orbelin_gate {

// The whole file; InputError naming the file and the reason when it cannot be read.
std::string readWholeFile(const std::string& path);
// InputError unless the path names a regular file the tool can open.
void requireReadable(const std::string& path);

}  // namespace orbelin_gate
