#include "gate/outputs/dicom_sr.h"

#include "gate/common/outline_sensitivity.h"
#include "gate/common/structure_names.h"
#include "gate/common/text_format.h"
#include "gate/outputs/check_words.h"
#include "gate/outputs/dicom_codes.h"
#include "gate/outputs/dicom_instance.h"
#include "gate/outputs/gate_geometry.h"
#include "gate/outputs/json_out.h"
#include "gate/outputs/recording_gate.h"
#include "orbelin.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmsr/cmr/tid1500.h>
#include <dcmtk/dcmsr/codes/dcm.h>
#include <dcmtk/dcmsr/codes/ucum.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orbelin_gate {

namespace {

using Group = CMR_TID1501_in_TID1500;
using Value = Group::MeasurementValue;

const NewInstance kReport{UID_ComprehensiveSRStorage, "SR", "orbelin sample gate report", "901"};

// Web viewers built on Cornerstone's report adapters list a measurement
// group only when its Tracking Identifier begins with the name of one of
// their annotation tools. The arrow annotation is the one that shows the
// group's own Comment as its text and measures nothing itself; the point
// and line tools would show the pixel value or a length of their own in
// place of the score, the depth and the angle.
constexpr const char* kListedAs = "Cornerstone3DTools@^0.1.0:ArrowAnnotate";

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

DSRSpatialCoordinatesValue coordinates(DSRTypes::E_GraphicType type, const std::vector<PixelPoint>& points) {
    DSRSpatialCoordinatesValue value(type);
    for (const PixelPoint& p : points)
        value.getGraphicDataList().addItem(static_cast<Float32>(p.x), static_cast<Float32>(p.y));
    return value;
}

DSRSpatialCoordinatesValue gatePoint(const FrameFinding& f) { return coordinates(DSRTypes::GT_Point, {gateCentre(f)}); }

// The sample volume along the beam, which its depth is the depth of.
DSRSpatialCoordinatesValue sampleVolumeLine(const FrameFinding& f) {
    const Segment volume = sampleVolume(f);
    return coordinates(DSRTypes::GT_Polyline, {volume.from, volume.to});
}

// The beam from its origin through the gate, whose angle to the flow the
// Doppler angle is; the gate alone when the beam is not known.
DSRSpatialCoordinatesValue beamLineOrGate(const FrameFinding& f) {
    const std::optional<Segment> beam = beamLine(f);
    return beam ? coordinates(DSRTypes::GT_Polyline, {beam->from, beam->to}) : gatePoint(f);
}

std::vector<std::string> warningCodes(const FrameFinding& f) {
    std::vector<std::string> codes;
    for (const FindingWarning& w : f.warnings) codes.push_back(w.code);
    return codes;
}

std::string changeWords(const PerturbedCall& c) {
    return "the " + structureName(c.label) + " " + outlineChangeName(c.change);
}

// The one-pixel trial of --sensitivity in words: how many calls, how far
// the placed ones moved the gate, which gave none and why.
std::string sensitivityText(const OutlineSensitivity& s) {
    std::string text = std::to_string(s.calls) + " calls, each with one outline changed by one pixel: " +
                       std::to_string(s.placed) + " placed a gate";
    if (s.largest)
        text += formatted(", moved by up to %.2f mm (", *s.largest->displacementMm) + changeWords(*s.largest) +
                formatted("; the limit is %g mm)", s.limitMm);
    if (!s.lost.empty()) {
        text += "; " + std::to_string(s.lost.size()) + " placed none:";
        std::string sep = " ";
        for (const PerturbedCall& c : s.lost) {
            text += sep + changeWords(c) + " (" + c.outcome + ": " + c.reason + ")";
            sep = ", ";
        }
    }
    return text;
}

// Everything the group says, in one sentence: what a viewer that reads no
// coded item shows.
std::string summary(const FrameFinding& f) {
    std::string text = "frame " + std::to_string(f.frame) + ":";
    std::string sep = " ";
    const auto add = [&](const std::string& part) {
        text += sep + part;
        sep = ", ";
    };
    if (f.score) add(formatted("score %.3f", static_cast<double>(*f.score)));
    if (f.depthCm) add(formatted("depth %.2f cm", *f.depthCm));
    if (f.beamFlowAngleDeg) add(formatted("Doppler angle %.1f deg", *f.beamFlowAngleDeg));
    add("method " + f.method);
    if (!f.way.empty()) add(f.way);
    text += "; " + checksWords(f.placed, warningCodes(f));
    if (const OutlineSensitivity* s = f.sensitivity.get()) {
        if (s->largest) text += formatted("; a one-pixel outline change moves it up to %.2f mm", *s->largest->displacementMm);
        if (!s->lost.empty()) text += formatted("; %zu of %ld one-pixel outline changes lose it", s->lost.size(), s->calls);
    }
    return text;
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

// One measurement of the group, inferred from coordinates on its frame.
void addMeasurement(Group& group, const DSRCodedEntryValue& concept, const std::string& value,
                    const DSRCodedEntryValue& unit, const DSRSpatialCoordinatesValue& from, const SourceImage& s,
                    const FrameFinding& f) {
    ok(group.addMeasurement(concept, Value(value.c_str(), unit), OFFalse), "measurement");
    ok(group.getMeasurement().addSpatialCoordinates(CODE_DCM_SourceOfMeasurement, from, frameReference(s, f.frame)),
       "measurement's coordinates");
}

// Whether the frame gives anything to measure; a placed but unscored gate
// without an assessment gives none, and is reported as a frame without a
// measurement.
bool measurable(const FrameFinding& f) { return f.placed && (f.score || f.depthCm || f.beamFlowAngleDeg); }

void addGroup(TID1500_MeasurementReport& report, const SourceImage& s, const FrameFinding& f) {
    ok(report.addIndividualMeasurements(OFTrue), "measurement group");
    Group& group = report.getIndividualMeasurements();
    ok(group.setTrackingIdentifier((std::string(kListedAs) + ":sample gate, frame " + std::to_string(f.frame)).c_str()),
       "tracking identifier");
    ok(group.setTrackingUniqueIdentifier(newUid().c_str()), "tracking UID");
    if (const DSRCodedEntryValue method = methodCode(f.method); method.isValid())
        ok(group.setMeasurementMethod(method, OFFalse), "measurement method");
    ok(group.addFindingSite(lvOutflowTract()), "finding site");
    // The score first: a viewer draws the group's arrow at its point.
    if (f.score) addMeasurement(group, scoreConcept(), decimal(*f.score), unitless(), gatePoint(f), s, f);
    if (f.depthCm)
        addMeasurement(group, sampleVolumeDepthConcept(), decimal(*f.depthCm), CODE_UCUM_Centimeter,
                       sampleVolumeLine(f), s, f);
    if (f.beamFlowAngleDeg)
        addMeasurement(group, dopplerAngleConcept(), decimal(*f.beamFlowAngleDeg), CODE_UCUM_Degrees,
                       beamLineOrGate(f), s, f);
    if (f.sensitivity && f.sensitivity->largest)
        addMeasurement(group, gateShiftConcept(), decimal(*f.sensitivity->largest->displacementMm),
                       CODE_UCUM_Millimeter, gatePoint(f), s, f);
    if (const DSRCodedEntryValue way = wayCode(f.way); way.isValid())
        ok(group.addQualitativeEvaluation(wayConcept(), way, OFFalse), "way");
    ok(group.addQualitativeEvaluation(commentConcept(), summary(f), OFFalse), "comment");
    const std::pair<DSRCodedEntryValue, std::optional<bool>> checks[] = {
        {inFrameConcept(), f.inFrame}, {inSectorConcept(), f.inSector}, {inOutflowTractConcept(), f.inOutflowTract}};
    for (const auto& [concept, passed] : checks)
        if (passed) ok(group.addQualitativeEvaluation(concept, yesNo(*passed), OFFalse), "check");
    for (const FindingWarning& w : f.warnings)
        ok(group.addQualitativeEvaluation(warningConcept(), w.code + ": " + w.message, OFFalse), "warning");
    if (f.sensitivity)
        ok(group.addQualitativeEvaluation(sensitivityConcept(), sensitivityText(*f.sensitivity), OFFalse),
           "sensitivity");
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
    for (const DSRCodedEntryValue& concept :
         {scoreConcept(), sampleVolumeDepthConcept(), dopplerAngleConcept(), gateShiftConcept()})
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

// A sonographer sets one gate for an acquisition: a recording's report
// names the placed frame whose gate the run recommends for all of it, and
// how far the other placed gates lie from it.
void addRecordingGate(TID1500_MeasurementReport& report, const SourceImage& s, const std::vector<FrameFinding>& findings) {
    if (!s.multiFrame) return;
    const std::optional<RecordingGate> g = recordingGate(placedGates(findings));
    std::string text;
    if (!g) {
        text = "none: no frame placed a gate";
    } else {
        const FrameFinding* chosen = nullptr;
        for (const FrameFinding& f : findings)
            if (f.frame == g->frame && f.placed) chosen = &f;
        text = "frame " + std::to_string(g->frame) + " at (" + std::to_string(chosen->x) + ", " +
               std::to_string(chosen->y) + ") px, the placed gate nearest the median position of the " +
               std::to_string(g->frames.size()) + " placed frames; they lie " +
               formatted("%.2f mm (median), %.2f mm (max)", g->medianDistanceMm, g->largestDistanceMm) + " from it";
    }
    ok(report.addQualitativeEvaluation(recordingGateConcept(), text.c_str(), OFFalse), "recording's gate");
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
        else {
            ok(report.addQualitativeEvaluation(noGateConcept(), noMeasurementText(f).c_str(), OFFalse),
               "frame without a gate");
            for (const FindingWarning& w : f.warnings)
                ok(report.addQualitativeEvaluation(
                       warningConcept(), ("frame " + std::to_string(f.frame) + ": " + w.code + ": " + w.message).c_str(),
                       OFFalse),
                   "warning of a frame without a gate");
            if (f.sensitivity)
                ok(report.addQualitativeEvaluation(
                       sensitivityConcept(),
                       ("frame " + std::to_string(f.frame) + ": " + sensitivityText(*f.sensitivity)).c_str(), OFFalse),
                   "sensitivity of a frame without a measurement");
        }
    }

    addRecordingGate(report, source, findings);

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
