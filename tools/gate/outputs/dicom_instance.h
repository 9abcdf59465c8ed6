#pragma once
// What every DICOM object the tool writes shares: a new instance in a new
// series of the source image's study, made by this tool, and the two forms
// it leaves in: bytes in memory, or a file that appears whole.
#include "gate/common/source_image.h"

#include <memory>
#include <string>
#include <vector>

class DcmFileFormat;
class DcmItem;
class DcmTagKey;

namespace orbelin_gate {

struct NewInstance {
    const char* sopClassUid;
    const char* modality;           // "SR", "PR"
    const char* seriesDescription;  // what a viewer lists the series as
    const char* seriesNumber;
};

// A dataset holding the source's Patient and Study attributes (empty where
// the source leaves one out that must be present), a new Series and SOP
// Instance UID, the modality, the equipment (this tool and its version),
// and the instance's creation date and time. Type 2 attributes of those
// modules that the source lacks are present and empty.
std::unique_ptr<DcmFileFormat> newInstance(const SourceImage& source, const NewInstance& what);
// The same on a dataset another writer has filled (the report's): what it
// holds of those modules is replaced.
void stampInstance(DcmItem& ds, const SourceImage& source, const NewInstance& what);

// The file's bytes as written to disk: preamble, meta header and the
// dataset in Explicit VR Little Endian. Throws std::runtime_error when
// DCMTK cannot encode it.
std::vector<unsigned char> dicomBytes(DcmFileFormat& file);

// Writes the bytes under a temporary name beside `path` and renames them
// onto it. Throws OutputError naming `what` and the path.
void saveDicom(DcmFileFormat& file, const std::string& path, const std::string& what);

// Sets a DCMTK value or throws std::runtime_error naming the attribute:
// what we write is ours to get right, so a failure is the tool's fault.
void put(DcmItem& item, const DcmTagKey& key, const std::string& value);

}  // namespace orbelin_gate
