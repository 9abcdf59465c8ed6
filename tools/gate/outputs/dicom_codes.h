#pragma once
// The coded concepts of the report and the presentation state. Standard
// codes (DCM, SCT, UCUM) wherever the standard's code sets hold the
// concept; the rest are ours, under the private coding scheme designator
// kPrivateScheme, which the report declares in its Coding Scheme
// Identification Sequence. Ours, and why:
//   GATE-SCORE   the gate's confidence score: no standard concept is a
//                placement score of an algorithm (Certainty of Finding,
//                111012 DCM, is a percentage certainty of a finding; the
//                score is not a probability and may exceed 1)
//   METHOD-A/B   the placement method the library chose: its own methods
//   WAY and its values
//                the way the method took to its position: its own ways
//   NO-GATE      why no gate was placed in a frame: no standard concept
//                records an algorithm's reason for finding nothing
//   RECORDING-GATE
//                the one gate the run recommends for a recording: no
//                standard concept is a choice among a recording's frames
//   IN-FRAME, IN-SECTOR, IN-OUTFLOW-TRACT
//                the assessment's checks of the gate, each answered Yes or
//                No (SCT): its own checks
//   GATE-WARNING a warning of the assessment, as "code: sentence": its own
//                warnings, whose codes are stable
//   GATE-SHIFT-1PX
//                the furthest a one-pixel change of one outline moved the
//                gate (--sensitivity): a measure of the tool's own trial
//   SENSITIVITY  that trial in words: the calls, those without a gate, the
//                change that moved the gate furthest
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmsr/dsrcodvl.h>

#include <string>

namespace orbelin_gate {

constexpr const char* kPrivateScheme = "99ORBELIN";
constexpr const char* kPrivateSchemeName = "orbelin gate placement concepts";
constexpr const char* kAlgorithmName = "orbelin sample gate placement";

DSRCodedEntryValue scoreConcept();
DSRCodedEntryValue noGateConcept();
DSRCodedEntryValue recordingGateConcept();
DSRCodedEntryValue wayConcept();
DSRCodedEntryValue inFrameConcept();
DSRCodedEntryValue inSectorConcept();
DSRCodedEntryValue inOutflowTractConcept();
DSRCodedEntryValue warningConcept();
DSRCodedEntryValue gateShiftConcept();
DSRCodedEntryValue sensitivityConcept();
// The library's method ("A", "B") and way ("outflow-tract way", ...) as
// codes; an empty code for a method or way we have no code for.
DSRCodedEntryValue methodCode(const std::string& method);
DSRCodedEntryValue wayCode(const std::string& way);

// Standard concepts.
DSRCodedEntryValue sampleVolumeDepthConcept();  // (125107, DCM)
DSRCodedEntryValue dopplerAngleConcept();       // (125106, DCM)
DSRCodedEntryValue lvOutflowTract();            // (13648007, SCT)
DSRCodedEntryValue echocardiography();          // (40701008, SCT)
DSRCodedEntryValue unitless();                  // (1, UCUM)
DSRCodedEntryValue commentConcept();            // (121106, DCM)
DSRCodedEntryValue yesNo(bool yes);             // (373066001, SCT) or (373067005, SCT)

}  // namespace orbelin_gate
