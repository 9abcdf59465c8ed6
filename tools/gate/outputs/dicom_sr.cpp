#include "gate/outputs/dicom_sr.h"

#include "gate/common/text_format.h"
#include "gate/outputs/dicom_codes.h"
#include "gate/outputs/dicom_instance.h"
#include "gate/outputs/gate_geometry.h"
#include "gate/outputs/json_out.h"
#include "orbelin.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmsr/cmr/tid1500.h>
#include <dcmtk/dcmsr/codes/dcm.h>
#include <dcmtk/dcmsr/codes/ucum.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include <stdexcept>

namespace orbelin_gate {

namespace {

using Group = CMR_TID1501_in_TID1500;
using Value = Group::MeasurementValue;

const NewInstance kReport{UID_ComprehensiveSRStorage, "SR", "orbelin sample gate report", "901"};

void ok(const OFCondition& c, const char* what) {
    if (c.bad()) throw std::runtime_error(std::string("cannot build the report (") + what + "): " + c.text());
}

std::string newUid() {
    char uid[100];
    return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

// A Decimal String holds at most 16 characters. The score is written as the
// JSON writes it, the shortest text that reads back as the same float.
std::string decimal(float v) { return jsonNumber(v); }
std::string decimal(double v) { return formatted("%.8g", v); }

// The frame of the source, named by number where the image has frames.
DSRImageReferenceValue frameReference(const SourceImage& s, long frame) {
    DSRImageReferenceValue ref(s.sopClassUid.c_str(), s.sopInstanceUid.c_str());
    if (s.multiFrame) ref.getFrameList().addItem(static_cast<Sint32>(frame));
    return ref;
}

DSRSpatialCoordinatesValue gatePoint(const FrameFinding& f) {
    DSRSpatialCoordinatesValue point(DSRTypes::GT_Point);
    const PixelPoint p = gateCentre(f);
    point.getGraphicDataList().addItem(static_cast<Float32>(p.x), static_cast<Float32>(p.y));
    return point;
}

void addImageLibrary(TID1500_MeasurementReport& report, const SourceImage& s,
                     const std::vector<FrameFinding>& findings) {
    DcmItem image;
    put(image, DCM_SOPClassUID, s.sopClassUid);
    put(image, DCM_SOPInstanceUID, s.sopInstanceUid);
    TID1600_ImageLibrary& library = report.getImageLibrary();
    if (!library.hasImageLibrary()) ok(library.createNewImageLibrary(), "image library");
    ok(library.addImageGroup(), "image library group");
    for (const FrameFinding& f : findings) {
        ok(library.addImageEntry(image, TID1600_ImageLibrary::withoutDescriptors), "image library entry");
        DSRImageReferenceValue* ref = library.getCurrentContentItem().getImageReferencePtr();
        if (!ref) throw std::runtime_error("cannot build the report: the image library entry is not an image");
        *ref = frameReference(s, f.frame);
    }
}

// One measurement of the group, inferred from the gate on its frame.
void addMeasurement(Group& group, const DSRCodedEntryValue& concept, const std::string& value,
                    const DSRCodedEntryValue& unit, const SourceImage& s, const FrameFinding& f) {
    ok(group.addMeasurement(concept, Value(value.c_str(), unit), OFFalse), "measurement");
    ok(group.getMeasurement().addSpatialCoordinates(CODE_DCM_SourceOfMeasurement, gatePoint(f),
                                                    frameReference(s, f.frame)),
       "gate point");
}

// Whether the frame gives anything to measure; a placed but unscored gate
// without an assessment gives none, and is reported as a frame without a
// measurement.
bool measurable(const FrameFinding& f) { return f.placed && (f.score || f.depthCm || f.beamFlowAngleDeg); }

void addGroup(TID1500_MeasurementReport& report, const SourceImage& s, const FrameFinding& f) {
    ok(report.addIndividualMeasurements(OFTrue), "measurement group");
    Group& group = report.getIndividualMeasurements();
    ok(group.setTrackingIdentifier(("sample gate, frame " + std::to_string(f.frame)).c_str()), "tracking identifier");
    ok(group.setTrackingUniqueIdentifier(newUid().c_str()), "tracking UID");
    if (const DSRCodedEntryValue method = methodCode(f.method); method.isValid())
        ok(group.setMeasurementMethod(method, OFFalse), "measurement method");
    ok(group.addFindingSite(lvOutflowTract()), "finding site");
    if (f.score) addMeasurement(group, scoreConcept(), decimal(*f.score), unitless(), s, f);
    if (f.depthCm) addMeasurement(group, sampleVolumeDepthConcept(), decimal(*f.depthCm), CODE_UCUM_Centimeter, s, f);
    if (f.beamFlowAngleDeg)
        addMeasurement(group, dopplerAngleConcept(), decimal(*f.beamFlowAngleDeg), CODE_UCUM_Degrees, s, f);
    if (const DSRCodedEntryValue way = wayCode(f.way); way.isValid())
        ok(group.addQualitativeEvaluation(wayConcept(), way, OFFalse), "way");
}

std::string noMeasurementText(const FrameFinding& f) {
    const std::string frame = "frame " + std::to_string(f.frame) + ": ";
    if (f.placed)
        return frame + "gate at (" + std::to_string(f.x) + ", " + std::to_string(f.y) + ") px, not scored";
    return frame + (f.reason.empty() ? "no reason given" : f.reason);
}

// The algorithm under each measurement, as its identification is worded
// elsewhere in reports: the name and the version of the library. Added where
// each search for a measurement stops, so the tree is walked once for each
// concept (a walk from the root for each measurement made a report of
// thousands of frames take seconds).
void addAlgorithm(DSRDocumentTree& tree) {
    for (const DSRCodedEntryValue& concept : {scoreConcept(), sampleVolumeDepthConcept(), dopplerAngleConcept()})
        for (size_t id = tree.gotoNamedNode(concept); id != 0; id = tree.gotoNextNamedNode(concept)) {
            if (tree.getCurrentContentItem().getValueType() != DSRTypes::VT_Num) continue;
            ok(tree.addChildContentItem(DSRTypes::RT_hasConceptMod, DSRTypes::VT_Text, CODE_DCM_AlgorithmName),
               "algorithm name");
            ok(tree.getCurrentContentItem().setStringValue(kAlgorithmName), "algorithm name");
            ok(tree.addContentItem(DSRTypes::RT_hasConceptMod, DSRTypes::VT_Text, CODE_DCM_AlgorithmVersion),
               "algorithm version");
            ok(tree.getCurrentContentItem().setStringValue(ORBELIN_VERSION_STRING), "algorithm version");
            if (tree.goUp() != id) throw std::runtime_error("cannot build the report: lost a measurement");
        }
}

}  // namespace

std::unique_ptr<DcmFileFormat> buildMeasurementReport(const SourceImage& source,
                                                      const std::vector<FrameFinding>& findings) {
    TID1500_MeasurementReport report(CMR_CID7021::ImagingMeasurementReport);
    ok(report.setLanguage(CID5000_Languages::English, CID5001_Countries()), "language");
    ok(report.getObservationContext().addDeviceObserver(newUid().c_str(), "orbelin-gate", "orbelin", "orbelin-gate"),
       "observer");
    ok(report.addProcedureReported(CID100_QuantitativeDiagnosticImagingProcedures(echocardiography()), OFFalse),
       "procedure reported");
    addImageLibrary(report, source, findings);
    for (const FrameFinding& f : findings) {
        if (measurable(f))
            addGroup(report, source, f);
        else
            ok(report.addQualitativeEvaluation(noGateConcept(), noMeasurementText(f).c_str(), OFFalse),
               "frame without a gate");
    }

    DSRDocument document(DSRTypes::DT_ComprehensiveSR);
    ok(document.setTreeFromRootTemplate(report, OFTrue), "content tree");
    addAlgorithm(document.getTree());
    ok(document.getCodingSchemeIdentification().addItem(kPrivateScheme, "", kPrivateSchemeName, "orbelin"),
       "coding scheme");
    ok(document.getCurrentRequestedProcedureEvidence().addItem(source.studyInstanceUid.c_str(),
                                                               source.seriesInstanceUid.c_str(),
                                                               source.sopClassUid.c_str(),
                                                               source.sopInstanceUid.c_str()),
       "evidence");
    ok(document.createNewSeriesInStudy(source.studyInstanceUid.c_str()), "series");
    ok(document.completeDocument(), "completion");
    auto file = std::make_unique<DcmFileFormat>();
    ok(document.write(*file->getDataset()), "dataset");
    stampInstance(*file->getDataset(), source, kReport);
    return file;
}

}  // namespace orbelin_gate
