#pragma once
// A DICOM file that is already in memory, read by DCMTK as loadFile reads
// one from disk: the archive hands its instances over as bytes.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <string>

namespace orbelin_gate {

// Whether the bytes begin as a DICOM file does (a 128-byte preamble, then "DICM").
bool bytesLookLikeDicom(const std::string& bytes);

// The whole file; every value is copied out of the bytes.
OFCondition readDicomBytes(DcmFileFormat& file, const std::string& bytes);

}  // namespace orbelin_gate
