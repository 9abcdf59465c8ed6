#include "gate/inputs/source_image.h"

#include "gate/common/input_error.h"
#include "gate/inputs/dicom_frames.h"
#include "gate/inputs/dicom_scan.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

namespace orbelin_gate {

namespace {

// Values longer than this (the pixel data) stay on disk, unread; none of
// the attributes the outputs take comes near it.
constexpr Uint32 kMaxValueRead = 64 * 1024;

// The Patient, General Study and Patient Study modules, as far as the
// source fills them; a report in the same study repeats them.
const DcmTagKey kInherited[] = {
    DCM_SpecificCharacterSet,
    DCM_PatientName, DCM_PatientID, DCM_IssuerOfPatientID, DCM_PatientBirthDate, DCM_PatientSex,
    DCM_OtherPatientIDsSequence, DCM_PatientComments, DCM_PatientIdentityRemoved,
    DCM_DeidentificationMethod,
    DCM_StudyInstanceUID, DCM_StudyDate, DCM_StudyTime, DCM_ReferringPhysicianName, DCM_StudyID,
    DCM_AccessionNumber, DCM_IssuerOfAccessionNumberSequence, DCM_StudyDescription,
    DCM_ProcedureCodeSequence,
    DCM_PatientAge, DCM_PatientSize, DCM_PatientWeight,
};

std::string text(DcmItem& ds, const DcmTagKey& key) {
    OFString v;
    if (ds.findAndGetOFStringArray(key, v).bad()) return "";
    return v.c_str();
}

std::string required(DcmItem& ds, const DcmTagKey& key, const std::string& path) {
    std::string v = text(ds, key);
    if (v.empty())
        throw InputError("'" + path + "' has no " + DcmTag(key).getTagName() +
                         "; the DICOM outputs must refer to it");
    return v;
}

SourceImage sourceOf(DcmItem& ds, const std::string& path) {
    SourceImage s;
    s.sopClassUid = required(ds, DCM_SOPClassUID, path);
    s.sopInstanceUid = required(ds, DCM_SOPInstanceUID, path);
    s.studyInstanceUid = required(ds, DCM_StudyInstanceUID, path);
    s.seriesInstanceUid = required(ds, DCM_SeriesInstanceUID, path);
    Uint16 rows = 0, columns = 0;
    if (ds.findAndGetUint16(DCM_Rows, rows).bad() || ds.findAndGetUint16(DCM_Columns, columns).bad() ||
        rows == 0 || columns == 0)
        throw InputError("'" + path + "' gives no image size");
    s.rows = rows;
    s.columns = columns;
    Sint32 frames = 1;
    s.multiFrame = ds.findAndGetSint32(DCM_NumberOfFrames, frames).good();
    if (s.multiFrame && frames < 1)
        throw InputError("'" + path + "' gives a Number of Frames below 1");
    s.frames = frames;
    s.photometric = required(ds, DCM_PhotometricInterpretation, path);
    s.grey = s.photometric == "MONOCHROME1" || s.photometric == "MONOCHROME2";

    auto inherited = std::make_shared<DcmItem>();
    for (const DcmTagKey& key : kInherited) {
        DcmElement* e = nullptr;
        if (ds.findAndGetElement(key, e).good() && e)
            inherited->insert(static_cast<DcmElement*>(e->clone()), true);
    }
    s.inherited = inherited;
    return s;
}

}  // namespace

SourceImage readSourceImage(const std::string& path) {
    // Walked first, as the frame reader walks it: a stranger's file may be
    // built to exhaust DCMTK's parser.
    scanDicomStructure(path);
    DcmFileFormat file;
    if (file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, kMaxValueRead).bad())
        throw InputError("cannot read '" + path + "' as DICOM");
    return sourceOf(*file.getDataset(), path);
}

SourceImage readSourceImage(const DicomFrames& image, const std::string& name) {
    return sourceOf(image.dataset(), name);
}

}  // namespace orbelin_gate
