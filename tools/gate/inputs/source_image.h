#pragma once
// Reading the facts of the image the DICOM outputs refer to.
#include "gate/common/source_image.h"

#include <string>

namespace orbelin_gate {

class DicomFrames;

// Leaves the pixel data unread. Throws InputError when
// the file is not a DICOM image the outputs can refer to.
SourceImage readSourceImage(const std::string& path);
// The same of an image whose frames are being read, from the parse that reads them.
SourceImage readSourceImage(const DicomFrames& image, const std::string& name);

}  // namespace orbelin_gate
