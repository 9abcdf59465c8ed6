#pragma once
// Reading the facts of the image the DICOM outputs refer to.
#include "gate/common/source_image.h"

#include <string>

namespace orbelin_gate {

// Leaves the pixel data unread. Throws InputError when
// the file is not a DICOM image the outputs can refer to.
SourceImage readSourceImage(const std::string& path);
// The same for a file in memory (an archive's instance); `name` stands for the path.
SourceImage readSourceImage(const std::string& name, const std::string& bytes);

}  // namespace orbelin_gate
