#pragma once
// Folders whose files are numbered: frame_007.png is number 7.
#include <map>
#include <string>

namespace orbelin_gate {

// The image files of `folder` (by their names' extensions: .png, .jpg, ...)
// by the last run of digits in their names (without extension); files
// without a number are left out. Throws
// InputError when the folder cannot be listed or two files carry the same number.
std::map<long, std::string> numberedImages(const std::string& folder);

}  // namespace orbelin_gate
