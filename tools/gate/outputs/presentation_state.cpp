#include "gate/outputs/presentation_state.h"

#include "gate/common/text_format.h"
#include "gate/outputs/check_words.h"
#include "gate/outputs/dicom_instance.h"
#include "gate/outputs/gate_geometry.h"
#include "gate/outputs/recording_gate.h"
#include "gate/outputs/srgb_profile.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace orbelin_gate {

namespace {

const NewInstance kGrey{UID_GrayscaleSoftcopyPresentationStateStorage, "PR", "orbelin sample gate", "902"};
const NewInstance kColour{UID_ColorSoftcopyPresentationStateStorage, "PR", "orbelin sample gate", "902"};

constexpr const char* kLayer = "GATE";
constexpr const char* kContentLabel = "SAMPLE_GATE";
constexpr Uint16 kWhite = 0xFFFF;
// Yellow in the profile connection space's CIELab encoding (L* 97, a* -21,
// b* 94, each scaled to 0..65535 as the standard encodes them).
constexpr Uint16 kYellowLab[] = {63568, 27499, 56797};
constexpr double kMarkerRadiusMm = 1.5;
// The score label: a box this far right of the gate, sized for its text at
// a viewer's usual annotation font.
constexpr double kLabelGapMm = 3.0;
constexpr double kLabelCharPixels = 8.0, kLabelHeightPixels = 16.0;

void ok(const OFCondition& c, const char* what) {
    if (c.bad()) throw std::runtime_error(std::string("cannot build the presentation state (") + what + "): " + c.text());
}

DcmItem& appendItem(DcmItem& parent, const DcmTagKey& sequence) {
    DcmItem* item = nullptr;
    ok(parent.findOrCreateSequenceItem(sequence, item, -2), DcmTag(sequence).getTagName());
    return *item;
}

void putFloats(DcmItem& item, const DcmTagKey& key, const std::vector<Float32>& values) {
    ok(item.putAndInsertFloat32Array(key, values.data(), static_cast<unsigned long>(values.size())),
       DcmTag(key).getTagName());
}

// The image, and with frames the frames named, as a Referenced Image
// Sequence item.
void referenceImage(DcmItem& parent, const SourceImage& s, const std::vector<long>& frames) {
    DcmItem& ref = appendItem(parent, DCM_ReferencedImageSequence);
    put(ref, DCM_ReferencedSOPClassUID, s.sopClassUid);
    put(ref, DCM_ReferencedSOPInstanceUID, s.sopInstanceUid);
    if (!s.multiFrame || frames.empty()) return;
    std::string list;
    for (const long f : frames) list += (list.empty() ? "" : "\\") + std::to_string(f);
    put(ref, DCM_ReferencedFrameNumber, list);
}

void polyline(DcmItem& annotation, const std::vector<PixelPoint>& points, const char* type) {
    DcmItem& g = appendItem(annotation, DCM_GraphicObjectSequence);
    put(g, DCM_GraphicAnnotationUnits, "PIXEL");
    ok(g.putAndInsertUint16(DCM_GraphicDimensions, 2), "Graphic Dimensions");
    ok(g.putAndInsertUint16(DCM_NumberOfGraphicPoints, static_cast<Uint16>(points.size())), "Number of Graphic Points");
    std::vector<Float32> data;
    for (const PixelPoint& p : points) {
        data.push_back(static_cast<Float32>(p.x));
        data.push_back(static_cast<Float32>(p.y));
    }
    putFloats(g, DCM_GraphicData, data);
    put(g, DCM_GraphicType, type);
    put(g, DCM_GraphicFilled, "N");
}

// A text in a box from `corner`, kept inside the image.
void text(DcmItem& annotation, const std::string& value, PixelPoint corner, const SourceImage& s) {
    const double width = kLabelCharPixels * static_cast<double>(value.size());
    corner.x = std::clamp(corner.x, 0.0, std::max(0.0, s.columns - width));
    corner.y = std::clamp(corner.y, 0.0, std::max(0.0, s.rows - kLabelHeightPixels));
    DcmItem& t = appendItem(annotation, DCM_TextObjectSequence);
    put(t, DCM_BoundingBoxAnnotationUnits, "PIXEL");
    put(t, DCM_UnformattedTextValue, value);
    putFloats(t, DCM_BoundingBoxTopLeftHandCorner, {static_cast<Float32>(corner.x), static_cast<Float32>(corner.y)});
    putFloats(t, DCM_BoundingBoxBottomRightHandCorner,
              {static_cast<Float32>(std::min<double>(corner.x + width, s.columns)),
               static_cast<Float32>(std::min<double>(corner.y + kLabelHeightPixels, s.rows))});
    put(t, DCM_BoundingBoxTextHorizontalJustification, "LEFT");
}

// The frame's checks, a line under `corner`: failed checks shown with the
// gate they failed for; a frame without a gate shows its warnings, if any.
void checksText(DcmItem& annotation, const FrameFinding& f, PixelPoint corner, const SourceImage& s) {
    std::vector<std::string> codes;
    for (const FindingWarning& w : f.warnings) codes.push_back(w.code);
    if (!f.placed && codes.empty()) return;
    text(annotation, checksWords(f.placed, codes), {corner.x, corner.y + kLabelHeightPixels}, s);
}

// `recordingNote`: on the frame whose gate is the recording's, a line that says so.
void annotateFrame(DcmItem& ds, const SourceImage& s, const FrameFinding& f, const std::string& recordingNote) {
    DcmItem& a = appendItem(ds, DCM_GraphicAnnotationSequence);
    referenceImage(a, s, {f.frame});
    put(a, DCM_GraphicLayer, kLayer);
    if (!f.placed) {
        text(a, "no gate: " + (f.reason.empty() ? std::string("no reason given") : f.reason), {0.0, 0.0}, s);
        checksText(a, f, {0.0, 0.0}, s);
        return;
    }
    const PixelPoint g = gateCentre(f);
    const double mm = 1.0 / (f.pixelSpacingCm * 10.0);
    if (const std::optional<Segment> beam = beamLine(f)) polyline(a, {beam->from, beam->to}, "POLYLINE");
    const Segment volume = sampleVolume(f);
    polyline(a, {volume.from, volume.to}, "POLYLINE");
    polyline(a, {g, {g.x + kMarkerRadiusMm * mm, g.y}}, "CIRCLE");
    const std::string label = f.score ? "score " + formatted("%.3f", static_cast<double>(*f.score)) : "not scored";
    const PixelPoint corner{g.x + kLabelGapMm * mm, g.y - kLabelHeightPixels / 2.0};
    text(a, label, corner, s);
    checksText(a, f, corner, s);
    if (!recordingNote.empty()) text(a, recordingNote, {corner.x, corner.y + 2 * kLabelHeightPixels}, s);
}

// What the recording's frame says of its gate: the one for the whole recording.
std::string recordingNote(const RecordingGate& g) {
    return "the recording's gate: " + std::to_string(g.frames.size()) + " placed frames within " +
           formatted("%.1f mm", g.largestDistanceMm);
}

}  // namespace

std::unique_ptr<DcmFileFormat> buildPresentationState(const SourceImage& source,
                                                      const std::vector<FrameFinding>& findings) {
    auto file = newInstance(source, source.grey ? kGrey : kColour);
    DcmDataset& ds = *file->getDataset();

    // Presentation State Identification.
    put(ds, DCM_ContentLabel, kContentLabel);
    put(ds, DCM_ContentDescription, "Doppler sample gate placed by orbelin-gate");
    OFString date, time;
    ds.findAndGetOFString(DCM_InstanceCreationDate, date);
    ds.findAndGetOFString(DCM_InstanceCreationTime, time);
    put(ds, DCM_PresentationCreationDate, date.c_str());
    put(ds, DCM_PresentationCreationTime, time.c_str());
    ok(ds.insertEmptyElement(DCM_ContentCreatorName), "Content Creator's Name");
    // General Series: the heart, an unpaired part, so no Laterality.
    put(ds, DCM_BodyPartExamined, "HEART");

    // Presentation State Relationship: the source and the frames it covers.
    std::vector<long> frames;
    for (const FrameFinding& f : findings) frames.push_back(f.frame);
    DcmItem& series = appendItem(ds, DCM_ReferencedSeriesSequence);
    put(series, DCM_SeriesInstanceUID, source.seriesInstanceUid);
    referenceImage(series, source, frames);

    // Displayed Area: the whole frame, scaled to fit, square pixels.
    DcmItem& area = appendItem(ds, DCM_DisplayedAreaSelectionSequence);
    put(area, DCM_DisplayedAreaTopLeftHandCorner, "1\\1");
    put(area, DCM_DisplayedAreaBottomRightHandCorner,
        std::to_string(source.columns) + "\\" + std::to_string(source.rows));
    put(area, DCM_PresentationSizeMode, "SCALE TO FIT");
    put(area, DCM_PresentationPixelAspectRatio, "1\\1");

    // Graphic Layer and Graphic Annotation.
    DcmItem& layer = appendItem(ds, DCM_GraphicLayerSequence);
    put(layer, DCM_GraphicLayer, kLayer);
    put(layer, DCM_GraphicLayerOrder, "1");
    put(layer, DCM_GraphicLayerDescription, "Doppler sample gate");
    if (source.grey)
        ok(layer.putAndInsertUint16(DCM_GraphicLayerRecommendedDisplayGrayscaleValue, kWhite), "layer grey");
    else
        ok(layer.putAndInsertUint16Array(DCM_GraphicLayerRecommendedDisplayCIELabValue, kYellowLab, 3), "layer colour");
    const std::optional<RecordingGate> recording =
        source.multiFrame ? recordingGate(placedGates(findings)) : std::nullopt;
    for (const FrameFinding& f : findings)
        annotateFrame(ds, source, f, recording && recording->frame == f.frame ? recordingNote(*recording) : "");

    if (source.grey) {
        // Softcopy Presentation LUT: MONOCHROME1 stores white as 0.
        put(ds, DCM_PresentationLUTShape, source.photometric == "MONOCHROME1" ? "INVERSE" : "IDENTITY");
    } else {
        // ICC Profile: the frames' RGB values are sRGB.
        const std::vector<unsigned char>& profile = srgbProfile();
        ok(ds.putAndInsertUint8Array(DCM_ICCProfile, profile.data(), static_cast<unsigned long>(profile.size())),
           "ICC profile");
    }
    return file;
}

}  // namespace orbelin_gate
