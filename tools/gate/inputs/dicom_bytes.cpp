#include "gate/inputs/dicom_bytes.h"

#include <dcmtk/dcmdata/dcistrmb.h>

#include <cstring>
#include <limits>

namespace orbelin_gate {

namespace {

constexpr size_t kPreamble = 128;
constexpr char kMagic[] = "DICM";
constexpr size_t kMagicLength = sizeof kMagic - 1;
// Every value is read at once: a stream in memory cannot be gone back to
// for a value left behind, as a file can.
constexpr Uint32 kReadEveryValue = std::numeric_limits<Uint32>::max();

}  // namespace

bool bytesLookLikeDicom(const std::string& bytes) {
    return bytes.size() >= kPreamble + kMagicLength && std::memcmp(bytes.data() + kPreamble, kMagic, kMagicLength) == 0;
}

OFCondition readDicomBytes(DcmFileFormat& file, const std::string& bytes) {
    if (bytes.size() > std::numeric_limits<offile_off_t>::max()) return EC_InvalidStream;
    DcmInputBufferStream stream;
    stream.setBuffer(bytes.data(), static_cast<offile_off_t>(bytes.size()));
    stream.setEos();  // the whole file is there: no more will come
    file.transferInit();
    const OFCondition status =
        file.readUntilTag(stream, EXS_Unknown, EGL_noChange, kReadEveryValue, DCM_UndefinedTagKey);
    file.transferEnd();
    return status;
}

}  // namespace orbelin_gate
