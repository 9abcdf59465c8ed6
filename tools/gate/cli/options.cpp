#include "gate/cli/options.h"

#include "gate/common/outline_sensitivity.h"
#include "gate/common/physical_units.h"

#include "assess/assessment.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace orbelin_gate {

namespace {

// Far beyond any core count; a larger value is a typing slip.
constexpr unsigned long kMaxJobs = 4096;

double parseSpacing(const std::string& s) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || errno == ERANGE || !validSpacing(v))
        throw UsageError("--pixel-spacing needs a positive number of centimetres per pixel, not '" +
                         s + "'");
    return v;
}

std::optional<double> parseNumber(const std::string& s) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The assessment says which settings it takes; the messages say it to the user.
double parseCheckSetting(const std::string& s, double OrbelinAssessOptions::*field, const std::string& complaint) {
    const std::optional<double> v = parseNumber(s);
    OrbelinAssessOptions o = orbelin_assess::defaultOptions();
    if (v) o.*field = *v;
    if (!v || !orbelin_assess::validOptions(o)) throw UsageError(complaint + ", not '" + s + "'");
    return *v;
}

// Above 0, and no more than a frame could hold (a metre).
double parseSensitivityLimit(const std::string& s) {
    constexpr double kMostMm = 1000.0;
    const std::optional<double> v = parseNumber(s);
    if (!v || !(*v > 0.0) || *v > kMostMm)
        throw UsageError("--sensitivity-limit-mm needs millimetres above 0 and at most 1000, not '" + s + "'");
    return *v;
}

unsigned parseJobs(const std::string& s) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(s.c_str(), &end, 10);
    if (s.empty() || s[0] == '-' || *end != '\0' || errno == ERANGE || v == 0 || v > kMaxJobs)
        throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) +
                         ", not '" + s + "'");
    return static_cast<unsigned>(v);
}

constexpr uint64_t kBytesPerMegabyte = 1ull << 20;

// A limit's value: a whole number from 1 up, no larger than `most`.
uint64_t parseLimit(const std::string& option, const std::string& s, uint64_t most) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (s.empty() || s[0] == '-' || *end != '\0' || errno == ERANGE || v == 0 || v > most)
        throw UsageError(option + " needs a whole number from 1 to " + std::to_string(most) + ", not '" + s + "'");
    return v;
}

// Whether `a` is one of the limit options; reads its value if so.
bool parseLimitOption(const std::string& a, const std::function<std::string()>& value, InputLimits& l) {
    constexpr uint64_t kMostMegabytes = 1ull << 20;  // a tebibyte
    constexpr uint64_t kMostCount = 1ull << 40;
    constexpr uint64_t kMostDepth = 4096;  // deeper would run DCMTK's recursion off the stack
    constexpr uint64_t kMostSegments = 65535;  // segment numbers are 16 bits
    if (a == "--max-pixels") l.maxPixels = parseLimit(a, value(), kMostCount);
    else if (a == "--max-points") l.maxPoints = parseLimit(a, value(), kMostCount);
    else if (a == "--max-json-mb") l.maxJsonBytes = parseLimit(a, value(), kMostMegabytes) * kBytesPerMegabyte;
    else if (a == "--max-inflated-mb") l.maxInflatedBytes = parseLimit(a, value(), kMostMegabytes) * kBytesPerMegabyte;
    else if (a == "--max-dicom-depth") l.maxDicomDepth = static_cast<unsigned>(parseLimit(a, value(), kMostDepth));
    else if (a == "--max-dicom-elements") l.maxDicomElements = parseLimit(a, value(), kMostCount);
    else if (a == "--max-segments") l.maxSegments = parseLimit(a, value(), kMostSegments);
    else return false;
    return true;
}

}  // namespace

Options parseOptions(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    bool sensitivity = false;
    std::optional<double> sensitivityLimit;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::function<std::string()> value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(a + " needs a value");
            return argv[++i];
        };
        if (parseLimitOption(a, value, o.limits)) continue;
        if (a == "-h" || a == "--help") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--explain") o.explain = true;
        else if (a == "--overlay") o.overlay = value();
        else if (a == "--pixel-spacing") o.pixelSpacing = parseSpacing(value());
        else if (a == "--segment-map") o.segmentMap = value();
        else if (a == "--batch") o.batch = value();
        else if (a == "--jobs") o.jobs = parseJobs(value());
        else if (a == "--cine") o.cine = true;
        else if (a == "--plot") o.plot = value();
        else if (a == "--overlay-video") o.overlayVideo = value();
        else if (a == "--max-angle")
            o.checks.maxAngleDeg = parseCheckSetting(value(), &OrbelinAssessOptions::maxAngleDeg,
                                                     "--max-angle needs degrees above 0 and at most 90");
        else if (a == "--gate-length-mm")
            o.checks.gateLengthMm = parseCheckSetting(value(), &OrbelinAssessOptions::gateLengthMm,
                                                      "--gate-length-mm needs millimetres from 3 to 5");
        else if (a == "--strict") o.strict = true;
        else if (a == "--evaluate") o.evaluate = true;
        else if (a == "--reference") o.reference = value();
        else if (a == "--evaluation-plot") o.evaluationPlot = value();
        else if (a == "--sensitivity") sensitivity = true;
        else if (a == "--sensitivity-limit-mm") sensitivityLimit = parseSensitivityLimit(value());
        else if (a == "--plot-fit-score") o.plotFitScore = true;
        else if (a == "--sr") o.sr = value();
        else if (a == "--presentation-state") o.presentationState = value();
        else if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option " + a);
        else positional.push_back(a);
    }
    if (o.help || o.version) return o;
    if ((o.reference || o.evaluationPlot) && !o.evaluate)
        throw UsageError("--reference and --evaluation-plot go with --evaluate");
    if (sensitivityLimit && !sensitivity) throw UsageError("--sensitivity-limit-mm goes with --sensitivity");
    if (sensitivity) o.checks.sensitivityLimitMm = sensitivityLimit.value_or(kDefaultSensitivityLimitMm);
    if (o.cine) {
        if (o.batch) throw UsageError("--cine and --batch do not go together");
        if (o.overlay) throw UsageError("--overlay draws one frame; with --cine use --overlay-video");
        if (positional.size() != 2) throw UsageError("--cine expects FRAMES and STRUCTURES");
        if (o.plotFitScore && !o.plot) throw UsageError("--plot-fit-score goes with --plot");
        o.frame = positional[0];
        o.structures = positional[1];
        return o;
    }
    if (o.plot || o.overlayVideo || o.plotFitScore)
        throw UsageError("--plot, --plot-fit-score and --overlay-video go with --cine");
    if (o.batch) {
        if (!positional.empty()) throw UsageError("--batch takes no FRAME or STRUCTURES");
        if (o.overlay) throw UsageError("--overlay draws one frame; it does not go with --batch");
        if (o.sr || o.presentationState)
            throw UsageError("--sr and --presentation-state go with one DICOM frame or with --cine");
        return o;
    }
    if (o.jobs) throw UsageError("--jobs goes with --batch or --cine");
    if (positional.size() != 2) throw UsageError("expected FRAME and STRUCTURES");
    o.frame = positional[0];
    o.structures = positional[1];
    return o;
}

const char* usageText() {
    return R"(usage: orbelin-gate FRAME STRUCTURES [--overlay OUT.png] [--explain] [--pixel-spacing CM]
                    [--segment-map MAP.json] [--sr OUT.dcm] [--presentation-state OUT.dcm]
                    [--max-angle DEG] [--gate-length-mm MM] [--strict]
                    [--evaluate [--reference GATES.json] [--evaluation-plot OUT.png]]
                    [--sensitivity [--sensitivity-limit-mm MM]]
       orbelin-gate --batch LIST_OR_FOLDER [--jobs N] [--explain] [--pixel-spacing CM]
                    [--max-angle DEG] [--gate-length-mm MM] [--strict]
                    [--evaluate [--reference GATES.json] [--evaluation-plot OUT.png]]
                    [--sensitivity [--sensitivity-limit-mm MM]]
       orbelin-gate --cine FRAMES STRUCTURES [--plot OUT.png [--plot-fit-score]] [--overlay-video OUT.avi]
                    [--sr OUT.dcm] [--presentation-state OUT.dcm]
                    [--jobs N] [--explain] [--pixel-spacing CM]
                    [--max-angle DEG] [--gate-length-mm MM] [--strict]
                    [--evaluate [--reference GATES.json] [--evaluation-plot OUT.png]]
                    [--sensitivity [--sensitivity-limit-mm MM]]
       orbelin-gate --version

Places the Doppler sample gate in the LV outflow tract of one frame and prints
the result as one JSON object:
  schema            1, the version of this layout (every line carries it)
  accepted          what the library returned: false when it refused the call
                    or the call failed (the reason then goes to stderr)
  placed            whether it wrote a gate position
  x, y              the gate in pixels (null unless placed)
  score             its confidence, 0 to about 1.07 (null unless scored)
  pixel_spacing_cm  the pixel spacing the call was given, in cm per pixel
  pixel_spacing_source
                    what gave it: "option", "ultrasound region", "pixel
                    spacing", "imager pixel spacing" or "structures"
  physical_x_mm, physical_y_mm
                    the gate in millimetres from the frame's top-left corner,
                    to 0.01 mm (null unless placed)
  outcome           "placed", "not placed", "refused" or "failed"
  reason            why nothing was placed, or the call was refused or
                    failed (null when placed); the same words as the Python
                    package's and the assessment library's
  method, way, route
                    "A", "B" or "none"; the way the method took
                    ("outflow-tract way", "wall-line way", "septum way") and
                    method B's "wall route" or "leaflet route" (else null)
  checks            what a sonographer checks of a placed gate (null when
                    not decided): in_frame, in_sector (inside the fan of
                    echo data, found from the frame and kept within a DICOM
                    frame's ultrasound region), sector (how it was found),
                    apex {x, y} (the probe face, where the fan's edges meet;
                    y < 0 above the frame), apex_reference_offset_px (from
                    the DICOM region's reference pixel), depth_cm (apex to
                    gate), beam_flow_angle_deg (beam through the gate against
                    the flow from the outflow tract's centre to the aortic
                    root's; flow_from names the structures), in_outflow_tract
                    and outflow_tract_margin_mm (the sample volume's least
                    distance to the tract's outline, > 0 inside),
                    gate_length_mm, valve_distance_mm (gate to the aortic
                    valve plane along the flow, > 0 on the ventricular side;
                    valve_from names the outlines that gave the plane); with
                    --sensitivity also sensitivity (below)
  warnings          [{"code", "message"}, ...]: gate_outside_frame,
                    gate_outside_sector, gate_outside_outflow_tract,
                    beam_flow_angle_high, valve_distance_off (outside the
                    guideline's 5 to 10 mm widened by half the sample
                    volume), apex_off_reference,
                    pixel_size_implausible (the frame shallower than 2 cm or
                    deeper than 40 cm), label_ids_unknown (labels outside
                    1-9), labels_not_ids (an echo frame or a 0/255 mask as
                    the label map), gate_sensitive_to_outline (with
                    --sensitivity). Each also goes to stderr as
                    "orbelin-gate: warning: CODE: MESSAGE".

FRAME       any image OpenCV reads; grey frames are handed over as BGR,
            frames with alpha as BGRA. Or a single-frame DICOM image
            (uncompressed, JPEG, JPEG-LS, JPEG 2000 or RLE; grey, RGB or
            YBR, turned into BGR): its pixel size is then read from its
            Sequence of Ultrasound Regions, from the 2-D tissue region whose
            bounds hold every outline point (the smallest, when they nest),
            which must be calibrated in cm with square pixels; when no
            region holds them, from its Pixel Spacing (0028,0030), then its
            Imager Pixel Spacing (0018,1164) (mm, square pixels). Without
            any of these, give --pixel-spacing. A pixel_spacing in the
            structures file must then agree with it. Image sizes are read
            from the file's header before decoding (PNG, JPEG, BMP, TIFF,
            WebP, PNM, Sun raster; other formats are refused).
STRUCTURES  a JSON file
              {"pixel_spacing": 0.031,
               "structures": [{"label": 3, "points": [[x, y], ...],
                               "aux": [0, 0, 0, 0]}, ...]}
            where pixel_spacing is in centimetres per pixel and aux
            (optional, up to 4 bytes 0-255) is copied into the record's aux
            bytes; or a label map: an 8-bit single-channel image of the
            frame's size whose pixel values are label ids. Each label's
            outline is the outer contour of its largest connected region,
            labels in ascending order. A label map needs --pixel-spacing.
            A file ending in .json, or one no image reader knows, is JSON;
            a key given twice in an object is an error.
            Or a DICOM Segmentation of the DICOM FRAME (binary, or
            fractional: a pixel is in from half the Maximum Fractional
            Value), each frame matched to its source frame by its Derivation
            Image Sequence. Segments become structures by label (any case:
            the names below, IVS, AML, LVOT, IAS, MV, ...), else by their
            SNOMED CT property code (see the README), or by --segment-map.
            Errors: a segmentation of another image, a frame with no source
            frame, two segments for one structure. Warnings: a segment that
            maps to no structure (left out), overlapping segments.
            Labels: 1 basal interventricular septum, 2 anterior mitral
            leaflet, 3 LV outflow tract, 4 aortic sinus outer wall,
            5 interatrial septum, 6 basal anterior septum, 7 basal LV
            anterior wall, 8 LA anterior wall, 9 mitral valve.

--overlay OUT.png   also draw the frame with the outlines, the imaging
                    sector and its apex, the beam line from the apex through
                    the gate, the sample volume (its length along the beam),
                    a 1 cm scale bar, the score, depth and angle labels; and
                    below the frame a band with the method, the way, the gate
                    in pixels and millimetres, the measurements, the failing
                    checks (in orange) and a legend
--explain           add "explain", an object of:
                      outcome   "placed", "not placed", "refused" or "failed"
                      reason    why it was not placed, refused or failed
                                (null when placed)
                      method    "A", "B" or "none" (no method was selected)
                      way       the way the method took: "outflow-tract way",
                                "wall-line way" or "septum way" (else null)
                      steps     what the method did, each "<stage>: <what>",
                                the stage "method A", "method B" or
                                "order check"
                      structure_set_confidence, image_scores
                                the two inputs of the score (null and []
                                when nothing was scored)
--max-angle DEG     the largest beam-flow angle that passes, above 0 and at
                    most 90 degrees (default 20)
--gate-length-mm MM the sample volume's length along the beam, 3 to 5 mm
                    (default 4): the outflow-tract check and the overlay
--strict            exit with 5 when any check warned (and nothing failed)
--evaluate          compare each gate with the one a sonographer set: the
                    Doppler Sample Volume X/Y Position a DICOM pulsed-wave
                    capture stores in its ultrasound regions, or the
                    --reference file's. Each line gets "evaluation": the
                    reference (x, y, source), error_mm, along_beam_mm
                    (positive: the gate is deeper), across_beam_mm
                    (positive: to the right of a beam running down),
                    within_sample_volume (both within half of
                    --gate-length-mm), and "failure" when the frame has no
                    gate; a frame without a reference says why
                    ("not_compared"). A last line {"evaluation": ...}
                    gives the frames compared, the error's median, 90th
                    percentile (nearest rank) and maximum, the shares
                    within 2, 3 and 5 mm and within the sample volume (of
                    all frames compared: a frame without a gate counts as
                    a failure, never left out), the same by method and by
                    way, and every frame without a gate with its reason
--reference GATES.json
                    with --evaluate: {"reference_gates": [{"frame": F,
                    "x": X, "y": Y}, ...]}, F a frame's path as given (or
                    as the batch list gives it) or a recording's frame
                    number, X and Y the frame's column and row
--evaluation-plot OUT.png
                    with --evaluate: each frame's error in mm in run order
                    (frames with no gate and without a reference marked)
                    and the gates scattered across and along the beam
                    around the sonographer's, with rings at 2, 3 and 5 mm
--sensitivity       call again with each structure's outline changed by one
                    pixel: grown and shrunk (the outline filled, dilated or
                    eroded by a 3x3 square, traced again as a label map's
                    outlines are, kept within the frame; a structure shrunk
                    away is left out) and shifted left, right, up and down
                    (every point moved, kept within the frame); six calls per
                    structure. checks gains "sensitivity" (null unless
                    placed): limit_mm, calls, placed, lost (the calls
                    refused, failed or placing no gate),
                    largest_displacement_mm (the gate's furthest move, null
                    when none placed), structure, label and change ("grown", "shrunk", "shifted left", ...) of
                    that call, and lost_calls [{"structure", "label",
                    "change", "outcome", "reason"}, ...]. It warns
                    gate_sensitive_to_outline when the gate moves by more
                    than the limit or is lost
--sensitivity-limit-mm MM
                    that limit, above 0 mm (default 2)
--segment-map MAP.json
                    a DICOM segmentation's segments by label (any case): a
                    JSON object of "label": structure label 1-9, or null to
                    leave the segment out; over the default table
--pixel-spacing CM  centimetres per pixel, > 0 (overrides the JSON's and a
                    DICOM file's); a 15 cm deep view over 480 rows is
                    about 0.031
--batch LIST_OR_FOLDER
                    a folder of NAME.json files, each with a frame NAME.<image
                    extension> beside it, or a list file of "FRAME STRUCTURES"
                    lines (paths relative to the list; blank lines and lines
                    starting with # are skipped). Prints one JSON line per
                    frame in input order ("error" for a frame that could not
                    be read: missing, unreadable, a link loop, malformed),
                    the reason for each refused or failed call, then
                    {"summary": ...}: frames placed, not placed, refused and
                    unreadable, the reasons counted, entries_in_error, the
                    score's mean and minimum and the checks as --cine's
                    summary gives them; and a summary on stderr naming every
                    entry in error.
--cine FRAMES STRUCTURES
                    the gate over a recording. FRAMES: a multi-frame DICOM
                    image (frames numbered from 1, their times from its frame
                    time), a video file (numbered from 1, times from its
                    frame rate) or a folder of images numbered by the last
                    digits of their names. STRUCTURES: a folder of label maps
                    numbered the same way, matched by frame number, a JSON
                    Lines file of one structures object per frame, in frame
                    order, or a DICOM segmentation of the DICOM FRAMES.
                    Frames are decoded and their structures read on the
                    workers. Prints one JSON line per frame in order ("frame",
                    "time_ms" or null, "structures", then the result as
                    above, or "error") and then {"summary": ...}: frames
                    placed, not placed, refused and unreadable, the reasons
                    counted, the gate's mean and standard deviation over the
                    placed frames (gate_mean_mm, gate_sd_mm), the largest jump
                    from one placed frame to the next placed one
                    (largest_jump_mm, between largest_jump_frames), the
                    recording's one gate (recording_gate: the placed gate
                    nearest the placed gates' median position, the other
                    gates' median and largest distance from it, the frames
                    it was chosen from; or why there is none), the
                    score's mean and minimum, the frames per warning code
                    (warnings), the warnings about the whole recording, such
                    as its pixel size, once (recording_warnings; each line
                    keeps their codes, and stderr says them once), and the
                    depth, the beam-flow angle and the valve distance over
                    the placed frames that measured them (depth_cm,
                    beam_flow_angle_deg, valve_distance_mm: mean, min, max). A
                    summary for a person goes to stderr; so does the batch's.
                    A frame that cannot be read is its own error line; a
                    recording with no pixel size for any frame is refused
                    once, before the first.
--plot OUT.png      with --cine: the gate's x and y in mm and the score over
                    time, not placed, refused and unreadable frames marked,
                    under a title naming the recording, its pixel size and
                    where that came from; the score axis runs from 0 to 1.1
--plot-fit-score    with --plot: fit the score axis to the scores instead
--overlay-video OUT with --cine: each frame's overlay with its number and time,
                    as an MJPEG video when
                    OUT ends in .avi, an MPEG-4 one when it ends in .mp4
                    (where this machine's OpenCV writes it), else as a
                    contact sheet picture (at most 64 frames); the encoder is
                    tried before the run (exit 3 when it cannot write OUT)
--sr OUT.dcm        with a DICOM FRAME or a DICOM recording: a measurement
                    report (Comprehensive SR, imaging measurement report) in
                    the image's study, in a new series: per placed frame the
                    confidence score, inferred from the gate as a point on
                    that frame, with the method and the way; per frame
                    without a gate, the reason
--presentation-state OUT.dcm
                    with a DICOM FRAME or a DICOM recording: a presentation
                    state of the image (grayscale for grey images, colour
                    with an sRGB profile otherwise) that draws, per frame,
                    the gate as a circle, the sample volume (4 mm, vertical
                    through the gate while the beam is not known) and the
                    score, or why no gate was placed
--jobs N            frames processed at once in a batch or a recording
                    (default: all cores)
--version           the tool's version and the library's version and file

Limits: a file past one is refused (exit 2), naming the option that raises it.

--max-pixels N          pixels of a frame or label map, from its header, and
                        of a DICOM file's frames (default 67108864, 64 Mi)
--max-json-mb N         size of a structures, JSON Lines or list file
                        (default 256)
--max-points N          outline points of one frame's structures (default
                        16777216); other JSON values at most N/16 (or 4096)
--max-dicom-depth N     sequences nested in a DICOM file (default 32)
--max-dicom-elements N  elements of a DICOM file, items included (default
                        1048576)
--max-inflated-mb N     size a deflated DICOM data set inflates to (default
                        1024)
--max-segments N        segments of a DICOM Segmentation (default 1024)

DICOM files are walked before they are parsed: elements must stand in
ascending tag order, once each, with valid value representations.

outputs: every line is written and flushed whole; pictures, the plot, the
video and the DICOM objects are written to a temporary file beside the
target, created exclusively under an unpredictable name, and renamed once
complete (the video after reading it back), so a failed write leaves none.
A target that exists and is not a regular file (a device, a folder, a pipe,
a link) is refused before the run (exit 3). JSON is valid UTF-8 whatever a
file name holds: a byte that is not UTF-8 is written as \udc80 to \udcff
(0xDC00 plus the byte, Python's "surrogateescape"); stderr writes control
characters and such bytes as \xHH. A number that is not finite is null.
SIGINT or SIGTERM stops a run between frames: the lines printed stay whole,
no summary, plot or video is written, and the exit status is 128 + the
signal (130, 143).

exit status:
  0  every frame went through the library, whatever it answered
  1  the command line is wrong
  2  a file is missing, unreadable, malformed or past a limit (in a batch or
     a recording: any frame)
  3  standard output, the overlay picture, the plot, the overlay video, the
     report or the presentation state could not be written
  4  the tool itself failed
  5  with --strict: a check warned about a frame (any of 1 to 4 wins)
)";
}

}  // namespace orbelin_gate
