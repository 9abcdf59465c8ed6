#include "gate/outputs/dicom_instance.h"

#include "gate/common/output_error.h"
#include "gate/outputs/output_file.h"
#include "orbelin.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/ofstd/ofdatime.h>

#include <stdexcept>

namespace orbelin_gate {

namespace {

constexpr const char* kManufacturer = "orbelin";
constexpr const char* kModelName = "orbelin-gate";
// The stream hands back what it holds whenever it is this full.
constexpr offile_off_t kStreamChunk = 64 * 1024;

// Type 2 attributes of the Patient, General Study and General Series
// modules: present, empty when the source does not give them.
const DcmTagKey kPresentEvenIfEmpty[] = {
    DCM_PatientName, DCM_PatientID, DCM_PatientBirthDate, DCM_PatientSex,
    DCM_StudyDate, DCM_StudyTime, DCM_ReferringPhysicianName, DCM_StudyID, DCM_AccessionNumber,
};

std::string newUid() {
    char uid[100];
    return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

void check(const OFCondition& c, const char* what) {
    if (c.bad()) throw std::runtime_error(std::string("cannot set ") + what + ": " + c.text());
}

}  // namespace

void put(DcmItem& item, const DcmTagKey& key, const std::string& value) {
    check(item.putAndInsertString(key, value.c_str()), DcmTag(key).getTagName());
}

void stampInstance(DcmItem& ds, const SourceImage& source, const NewInstance& what) {
    for (unsigned long i = 0; i < source.inherited->card(); ++i) {
        DcmElement* e = const_cast<DcmItem&>(*source.inherited).getElement(i);
        check(ds.insert(static_cast<DcmElement*>(e->clone()), true), DcmTag(e->getTag()).getTagName());
    }
    for (const DcmTagKey& key : kPresentEvenIfEmpty)
        if (!ds.tagExists(key)) check(ds.insertEmptyElement(key), DcmTag(key).getTagName());

    OFDateTime now = OFDateTime::getCurrentDateTime();
    OFString date, time;
    now.getDate().getISOFormattedDate(date, false);
    now.getTime().getISOFormattedTime(time, true, false, false, false);
    put(ds, DCM_SOPClassUID, what.sopClassUid);
    put(ds, DCM_SOPInstanceUID, newUid());
    put(ds, DCM_InstanceCreationDate, date.c_str());
    put(ds, DCM_InstanceCreationTime, time.c_str());
    put(ds, DCM_Modality, what.modality);
    put(ds, DCM_SeriesInstanceUID, newUid());
    put(ds, DCM_SeriesNumber, what.seriesNumber);
    put(ds, DCM_SeriesDescription, what.seriesDescription);
    put(ds, DCM_SeriesDate, date.c_str());
    put(ds, DCM_SeriesTime, time.c_str());
    put(ds, DCM_InstanceNumber, "1");
    put(ds, DCM_Manufacturer, kManufacturer);
    put(ds, DCM_ManufacturerModelName, kModelName);
    put(ds, DCM_SoftwareVersions, ORBELIN_VERSION_STRING);
}

std::unique_ptr<DcmFileFormat> newInstance(const SourceImage& source, const NewInstance& what) {
    auto file = std::make_unique<DcmFileFormat>();
    stampInstance(*file->getDataset(), source, what);
    return file;
}

std::vector<unsigned char> dicomBytes(DcmFileFormat& file) {
    const E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> chunk(kStreamChunk);
    DcmOutputBufferStream stream(chunk.data(), kStreamChunk);
    file.transferInit();
    OFCondition c = EC_StreamNotifyClient;
    while (c == EC_StreamNotifyClient) {
        c = file.write(stream, xfer, EET_ExplicitLength, nullptr);
        void* data = nullptr;
        offile_off_t length = 0;
        if (c.good()) stream.flush();
        stream.flushBuffer(data, length);
        const auto* from = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), from, from + length);
    }
    file.transferEnd();
    if (c.bad()) throw std::runtime_error(std::string("cannot encode a DICOM object: ") + c.text());
    return bytes;
}

void saveDicom(DcmFileFormat& file, const std::string& path, const std::string& what) {
    const std::vector<unsigned char> bytes = dicomBytes(file);
    OutputFile out(path);
    try {
        out.write(bytes);
        out.commit();
    } catch (const OutputError& e) {
        throw OutputError("cannot write the " + what + ": " + e.what());
    }
}

}  // namespace orbelin_gate
