#include "gate/outputs/dicom_codes.h"

#include <dcmtk/dcmsr/codes/dcm.h>
#include <dcmtk/dcmsr/codes/ucum.h>

namespace orbelin_gate {

namespace {

DSRCodedEntryValue ours(const char* value, const char* meaning) {
    return DSRCodedEntryValue(value, kPrivateScheme, meaning);
}

}  // namespace

DSRCodedEntryValue scoreConcept() { return ours("GATE-SCORE", "Sample gate confidence score"); }
DSRCodedEntryValue noGateConcept() { return ours("NO-GATE", "No sample gate placed"); }
DSRCodedEntryValue recordingGateConcept() { return ours("RECORDING-GATE", "Sample gate of the recording"); }
DSRCodedEntryValue wayConcept() { return ours("WAY", "Sample gate placement way"); }
DSRCodedEntryValue inFrameConcept() { return ours("IN-FRAME", "Sample gate inside the frame"); }
DSRCodedEntryValue inSectorConcept() { return ours("IN-SECTOR", "Sample gate inside the imaging sector"); }
DSRCodedEntryValue inOutflowTractConcept() { return ours("IN-OUTFLOW-TRACT", "Sample gate inside the outflow tract"); }
DSRCodedEntryValue warningConcept() { return ours("GATE-WARNING", "Sample gate warning"); }
DSRCodedEntryValue gateShiftConcept() {
    return ours("GATE-SHIFT-1PX", "Sample gate shift by a one-pixel outline change");
}
DSRCodedEntryValue sensitivityConcept() { return ours("SENSITIVITY", "Sample gate sensitivity to the outlines"); }

DSRCodedEntryValue methodCode(const std::string& method) {
    if (method == "A") return ours("METHOD-A", "Sample gate placement method A");
    if (method == "B") return ours("METHOD-B", "Sample gate placement method B");
    return DSRCodedEntryValue();
}

DSRCodedEntryValue wayCode(const std::string& way) {
    if (way == "outflow-tract way") return ours("OUTFLOW-TRACT", "Outflow-tract way");
    if (way == "wall-line way") return ours("WALL-LINE", "Wall-line way");
    if (way == "septum way") return ours("SEPTUM", "Septum way");
    return DSRCodedEntryValue();
}

DSRCodedEntryValue sampleVolumeDepthConcept() { return CODE_DCM_SampleVolumeDepth; }
DSRCodedEntryValue dopplerAngleConcept() { return CODE_DCM_DopplerAngle; }
DSRCodedEntryValue lvOutflowTract() { return DSRCodedEntryValue("13648007", "SCT", "Left ventricular outflow tract"); }
DSRCodedEntryValue echocardiography() { return DSRCodedEntryValue("40701008", "SCT", "Echocardiography"); }
DSRCodedEntryValue unitless() { return DSRCodedEntryValue("1", "UCUM", "no units"); }
DSRCodedEntryValue commentConcept() { return CODE_DCM_Comment; }
DSRCodedEntryValue yesNo(bool yes) {
    return yes ? DSRCodedEntryValue("373066001", "SCT", "Yes") : DSRCodedEntryValue("373067005", "SCT", "No");
}

}  // namespace orbelin_gate
