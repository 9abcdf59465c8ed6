#include "gate/inputs/dicom_frames.h"

#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/inputs/dicom_bytes.h"
#include "gate/inputs/dicom_plane_spacing.h"
#include "gate/inputs/dicom_scan.h"
#include "gate/inputs/dicom_setup.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orbelin_gate {

namespace {

constexpr size_t kPreamble = 128;
constexpr char kMagic[] = "DICM";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr int kBitsOut = 8;
// Far beyond any ultrasound frame; a header asking for more is damaged, and
// honouring it would allocate gigabytes before the pixel data is read.
constexpr double kMaxFrameBytes = 256.0 * 1024 * 1024;
constexpr Uint16 kMaxBitsAllocated = 16;

std::optional<long> unsigned32(DcmItem& item, const DcmTagKey& key) {
    Uint32 v = 0;
    if (item.findAndGetUint32(key, v).bad()) return std::nullopt;
    return static_cast<long>(v);
}

std::optional<int> unsigned16(DcmItem& item, const DcmTagKey& key) {
    Uint16 v = 0;
    if (item.findAndGetUint16(key, v).bad()) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<long> signed32(DcmItem& item, const DcmTagKey& key) {
    Sint32 v = 0;
    if (item.findAndGetSint32(key, v).bad()) return std::nullopt;
    return static_cast<long>(v);
}

std::optional<double> float64(DcmItem& item, const DcmTagKey& key) {
    Float64 v = 0;
    if (item.findAndGetFloat64(key, v).bad()) return std::nullopt;
    return static_cast<double>(v);
}

RegionCalibration calibrationOf(DcmDataset& ds, const std::string& name) {
    RegionCalibration c;
    c.file = name;
    readPlaneSpacing(ds, c);
    DcmSequenceOfItems* seq = nullptr;
    if (ds.findAndGetSequence(DCM_SequenceOfUltrasoundRegions, seq).bad() || !seq) return c;
    c.hasSequence = true;
    for (unsigned long i = 0; i < seq->card(); ++i) {
        DcmItem* item = seq->getItem(i);
        if (!item) continue;
        UltrasoundRegion r;
        r.spatialFormat = unsigned16(*item, DCM_RegionSpatialFormat);
        r.dataType = unsigned16(*item, DCM_RegionDataType);
        r.minX = unsigned32(*item, DCM_RegionLocationMinX0);
        r.minY = unsigned32(*item, DCM_RegionLocationMinY0);
        r.maxX = unsigned32(*item, DCM_RegionLocationMaxX1);
        r.maxY = unsigned32(*item, DCM_RegionLocationMaxY1);
        r.referenceX = signed32(*item, DCM_ReferencePixelX0);
        r.referenceY = signed32(*item, DCM_ReferencePixelY0);
        r.unitsX = unsigned16(*item, DCM_PhysicalUnitsXDirection);
        r.unitsY = unsigned16(*item, DCM_PhysicalUnitsYDirection);
        r.deltaX = float64(*item, DCM_PhysicalDeltaX);
        r.deltaY = float64(*item, DCM_PhysicalDeltaY);
        r.sampleVolumeX = signed32(*item, DCM_DopplerSampleVolumeXPosition);
        r.sampleVolumeY = signed32(*item, DCM_DopplerSampleVolumeYPosition);
        c.regions.push_back(r);
    }
    return c;
}

// DCMTK's JPEG decoder walks a fragment's markers to its frame header before
// decoding and never steps past a TEM marker (FF01): such a fragment would
// hang the reading. This is the same walk, stopping where it would. Debian's
// DCMTK 3.6.7 takes FF FF as a fill byte and steps one byte on, so a TEM
// behind fill bytes hangs it as well. The frame header's size, where the
// walk reaches one, goes to `size`: the decoder allocates by it.
bool jpegHeaderWalkEnds(const Uint8* data, Uint32 length, std::optional<std::pair<Uint16, Uint16>>& size) {
    constexpr Uint16 kFill = 0xffff;
    const auto word = [&](Uint32 at) { return static_cast<Uint16>(data[at] << 8 | data[at + 1]); };
    for (Uint32 at = 0; at + 4 < length;) {
        const Uint16 marker = word(at);
        if (marker == kFill) {
            ++at;
            continue;
        }
        const bool frameHeader = (marker >= 0xffc0 && marker <= 0xffcf) && marker != 0xffc4 && marker != 0xffc8 &&
                                 marker != 0xffcc;
        if (frameHeader) {
            constexpr Uint32 kSizeAt = 5, kSizeEnd = 9;  // rows, then columns
            if (at + kSizeEnd <= length) size.emplace(word(at + kSizeAt), word(at + kSizeAt + 2));
            return true;
        }
        if (marker == 0xff01) return false;
        const bool standalone = (marker >= 0xffd0 && marker <= 0xffd9) || (marker >= 0xff03 && marker <= 0xffbf);
        const bool segment = marker == 0xffc4 || marker == 0xffc8 || marker == 0xffcc ||
                             (marker >= 0xffda && marker <= 0xfffe);
        if (standalone)
            at += 2;
        else if (segment)
            at += static_cast<Uint32>(word(at + 2)) + 2;
        else
            return true;  // the walk stops at anything else
    }
    return true;
}

// An RLE fragment begins with the count of its segments (1 to 15) and their
// offsets. DCMTK 3.6.7's decoder reads wherever an offset points, so each
// must lie inside the fragment, after the header, in ascending order.
bool rleSegmentsInside(const Uint8* data, Uint32 length) {
    constexpr Uint32 kHeader = 64, kMaxSegments = 15;
    const auto word = [&](Uint32 at) {
        return static_cast<Uint32>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<Uint32>(data[at + 3]) << 24);
    };
    if (length < kHeader) return false;
    const Uint32 count = word(0);
    if (count == 0 || count > kMaxSegments) return false;
    Uint32 previous = kHeader;
    for (Uint32 i = 0; i < count; ++i) {
        const Uint32 offset = word(4 + 4 * i);
        if (offset < previous || offset >= length) return false;
        previous = offset;
    }
    return true;
}

bool isJpeg(E_TransferSyntax xfer) {
    return xfer >= EXS_JPEGProcess1 && xfer <= EXS_JPEGProcess14SV1;
}

}  // namespace

struct DicomFrames::File {
    std::string name;
    std::shared_ptr<const std::string> inMemory;  // the file, when it is held in memory
    DcmFileFormat format;
    E_TransferSyntax xfer = EXS_Unknown;
    int frames = 1;
    std::optional<double> frameStepMs;  // Frame Time: the same step between all frames
    std::vector<double> timesMs;        // else from the Frame Time Vector, when it gives all frames
    RegionCalibration calibration;
    std::string instanceUid;
    cv::Size size;
    bool walkFragments = true;  // false for a reader opened again

    [[noreturn]] void fail(const std::string& what) const { throw InputError("'" + name + "' " + what); }
    DcmDataset& dataset() { return *format.getDataset(); }
    void check();
    void checkPixelData(Uint16 rows, Uint16 columns, Uint16 samples, Uint16 bitsAllocated);
    void readFrameTimes();
    void releaseFragment(int index);
};

// The decoder leaves a frame's compressed bytes loaded; a long loop read by
// several threads would hold it whole once per thread. With one fragment a
// frame, the usual layout, the frame's is let go (read again if needed).
void DicomFrames::File::releaseFragment(int index) {
    if (!DcmXfer(xfer).isEncapsulated()) return;
    DcmElement* element = nullptr;
    DcmPixelSequence* fragments = nullptr;
    DcmPixelItem* fragment = nullptr;
    DcmPixelData* pixels = dataset().findAndGetElement(DCM_PixelData, element).good()
                               ? dynamic_cast<DcmPixelData*>(element)
                               : nullptr;
    if (!pixels || pixels->getEncapsulatedRepresentation(xfer, nullptr, fragments).bad() || !fragments ||
        fragments->card() != static_cast<unsigned long>(frames) + 1)
        return;
    if (fragments->getItem(fragment, static_cast<unsigned long>(index) + 1).good() && fragment) fragment->compact();
}

void DicomFrames::File::check() {
    DcmDataset& ds = dataset();
    xfer = ds.getOriginalXfer();
    const DcmXfer syntax(xfer);
    if (xfer == EXS_Unknown) fail("has a transfer syntax this tool does not know");
    if (syntax.isEncapsulated() && !DcmCodecList::canChangeCoding(xfer, EXS_LittleEndianExplicit))
        fail(std::string("is stored as ") + syntax.getXferName() + " (" + syntax.getXferID() +
             "), which this tool cannot decode; export it uncompressed or as JPEG baseline");

    if (!ds.tagExists(DCM_PixelData)) fail("has no pixel data (7FE0,0010): it holds no image");
    Uint16 rows = 0, columns = 0, samples = 0, bitsAllocated = 0;
    if (ds.findAndGetUint16(DCM_Rows, rows).bad() || ds.findAndGetUint16(DCM_Columns, columns).bad() ||
        rows == 0 || columns == 0)
        fail("gives no image size (Rows, Columns)");
    if (ds.findAndGetUint16(DCM_SamplesPerPixel, samples).bad() || (samples != 1 && samples != 3))
        fail("has " + std::to_string(samples) + " samples per pixel; an image has 1 (grey) or 3 (colour)");
    if (ds.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad() || bitsAllocated == 0 ||
        bitsAllocated > kMaxBitsAllocated)
        fail("has " + std::to_string(bitsAllocated) + " bits allocated per sample; this tool reads 1 to 16");
    Sint32 count = 1;
    if (ds.tagExists(DCM_NumberOfFrames) && (ds.findAndGetSint32(DCM_NumberOfFrames, count).bad() || count < 1))
        fail("gives no usable number of frames");
    frames = count;
    size = cv::Size(columns, rows);
    checkPixelData(rows, columns, samples, bitsAllocated);
    readFrameTimes();
    calibration = calibrationOf(ds, name);
    OFString uid;
    if (ds.findAndGetOFString(DCM_SOPInstanceUID, uid).good()) instanceUid = uid.c_str();
}

void DicomFrames::File::checkPixelData(Uint16 rows, Uint16 columns, Uint16 samples, Uint16 bitsAllocated) {
    OFString photometric;
    dataset().findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    // 4:2:2 colour stores two samples per pixel: each pair shares its chroma.
    const bool pairsShareChroma = photometric == "YBR_FULL_422" || photometric == "YBR_PARTIAL_422";
    const double stored = pairsShareChroma ? 2.0 : samples;
    const double frameBytes = static_cast<double>(rows) * columns * stored * ((bitsAllocated + 7) / 8);
    if (static_cast<uint64_t>(rows) * columns > inputLimits().maxPixels)
        fail("declares frames of " + std::to_string(columns) + "x" + std::to_string(rows) +
             " pixels, more than the limit of " + std::to_string(inputLimits().maxPixels) +
             " (raise it with --max-pixels)");
    if (frameBytes > kMaxFrameBytes)
        fail("declares frames of " + std::to_string(columns) + "x" + std::to_string(rows) +
             " pixels, too large for an ultrasound image");
    DcmElement* element = nullptr;
    if (dataset().findAndGetElement(DCM_PixelData, element).bad() || !element)
        fail("has no pixel data (7FE0,0010): it holds no image");
    // A damaged header can give the tag another value representation; DCMTK
    // then holds it as plain bytes, which no image reading may take for pixels.
    DcmPixelData* pixels = dynamic_cast<DcmPixelData*>(element);
    if (!pixels) fail("is damaged: its pixel data (7FE0,0010) is not stored as pixel data");
    if (DcmXfer(xfer).isEncapsulated()) {
        DcmPixelSequence* fragments = nullptr;
        if (pixels->getEncapsulatedRepresentation(xfer, nullptr, fragments).bad() || !fragments)
            fail("has no compressed pixel data where its transfer syntax needs it");
        // The first item is the offset table; every frame needs a fragment of its own.
        const unsigned long held = fragments->card() > 0 ? fragments->card() - 1 : 0;
        if (held < static_cast<unsigned long>(frames))
            fail("is cut short or damaged: " + std::to_string(frames) + " frames but " + std::to_string(held) +
                 " compressed fragments");
        // Walked once per file: a reader opened again for another thread skips it.
        const bool rle = xfer == EXS_RLELossless;
        for (unsigned long i = 1; (isJpeg(xfer) || rle) && walkFragments && i < fragments->card(); ++i) {
            DcmPixelItem* fragment = nullptr;
            Uint8* bytes = nullptr;
            if (fragments->getItem(fragment, i).bad() || !fragment || fragment->getUint8Array(bytes).bad() || !bytes)
                continue;
            std::optional<std::pair<Uint16, Uint16>> declared;
            const bool sound = rle ? rleSegmentsInside(bytes, fragment->getLength())
                                   : jpegHeaderWalkEnds(bytes, fragment->getLength(), declared);
            fragment->compact();  // read again from the file when its frame is decoded
            if (!sound)
                fail("is damaged: " + std::string(rle ? "RLE" : "JPEG") + " fragment " + std::to_string(i) +
                     (rle ? " has segments outside it" : " has a broken marker sequence"));
            if (declared && (declared->first > rows || declared->second > columns))
                fail("is damaged: JPEG fragment " + std::to_string(i) + " holds a " + std::to_string(declared->second) +
                     "x" + std::to_string(declared->first) + " image, larger than its " + std::to_string(columns) + "x" +
                     std::to_string(rows) + " frames");
        }
        return;
    }
    const double needed = frameBytes * frames;
    if (static_cast<double>(element->getLength()) < needed)
        fail("is cut short or damaged: its pixel data holds " + std::to_string(element->getLength()) +
             " bytes, " + std::to_string(frames) + " frames need " + std::to_string(static_cast<long long>(needed)));
}

void DicomFrames::File::readFrameTimes() {
    DcmDataset& ds = dataset();
    Float64 step = 0;
    if (ds.findAndGetFloat64(DCM_FrameTime, step).good() && std::isfinite(step) && step > 0) {
        frameStepMs = step;
        return;
    }
    // The vector gives each frame's time since the one before, 0 for the first.
    std::vector<double> increments;
    for (unsigned long i = 0; i < static_cast<unsigned long>(frames); ++i) {
        Float64 v = 0;
        if (ds.findAndGetFloat64(DCM_FrameTimeVector, v, i).bad() || !std::isfinite(v) || v < 0) return;
        increments.push_back(v);
    }
    double t = 0;
    for (size_t i = 0; i < increments.size(); ++i) timesMs.push_back(t += i ? increments[i] : 0.0);
}

bool looksLikeDicom(const std::string& path) {
    // Only a regular file is opened: opening a pipe waits for a writer that
    // may never come, and the readers refuse anything else with a reason.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    std::array<char, kPreamble + kMagicLength> head{};
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return static_cast<size_t>(in.gcount()) == head.size() &&
           std::memcmp(head.data() + kPreamble, kMagic, kMagicLength) == 0;
}

DicomFrames DicomFrames::open(const std::string& path) {
    setUpDcmtk();
    auto f = std::make_unique<File>();
    f->name = path;
    if (!looksLikeDicom(path)) f->fail("is not a DICOM file: it lacks the DICM prefix after the 128-byte preamble");
    // Bounded before DCMTK reads it: its parser recurses and inflates whole.
    scanDicomStructure(path);
    return load(std::move(f));
}

DicomFrames DicomFrames::fromMemory(const std::string& name, std::shared_ptr<const std::string> bytes) {
    setUpDcmtk();
    auto f = std::make_unique<File>();
    f->name = name;
    f->inMemory = std::move(bytes);
    if (!bytesLookLikeDicom(*f->inMemory))
        f->fail("is not a DICOM file: it lacks the DICM prefix after the 128-byte preamble");
    scanDicomStructure(name, *f->inMemory);
    return load(std::move(f));
}

DicomFrames DicomFrames::another() const {
    auto f = std::make_unique<File>();
    f->name = file_->name;
    f->walkFragments = false;
    f->inMemory = file_->inMemory;
    return load(std::move(f));
}

DicomFrames DicomFrames::load(std::unique_ptr<File> f) {
    const std::string& path = f->name;
    const OFCondition status =
        f->inMemory ? readDicomBytes(f->format, *f->inMemory)
                    : f->format.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_fileOnly);
    if (status.bad()) f->fail(std::string("is not a readable DICOM file (cut short or damaged): ") + status.text());
    f->check();
    return DicomFrames(std::move(f));
}

DicomFrames::DicomFrames(std::unique_ptr<File> file) : file_(std::move(file)) {}
DicomFrames::DicomFrames(DicomFrames&&) noexcept = default;
DicomFrames& DicomFrames::operator=(DicomFrames&&) noexcept = default;
DicomFrames::~DicomFrames() = default;

int DicomFrames::frameCount() const { return file_->frames; }

std::optional<double> DicomFrames::frameTimeMs(int index) const {
    if (index < 0 || index >= file_->frames) return std::nullopt;
    if (file_->frameStepMs) return *file_->frameStepMs * index;
    if (static_cast<size_t>(index) >= file_->timesMs.size()) return std::nullopt;
    return file_->timesMs[static_cast<size_t>(index)];
}

const RegionCalibration& DicomFrames::calibration() const { return file_->calibration; }

const std::string& DicomFrames::instanceUid() const { return file_->instanceUid; }

cv::Size DicomFrames::frameSize() const { return file_->size; }

DcmItem& DicomFrames::dataset() const { return file_->dataset(); }

cv::Mat DicomFrames::frame(int index) const {
    if (index < 0 || index >= file_->frames) file_->fail("has no frame " + std::to_string(index + 1));
    // One frame at a time: a long loop is never decoded whole.
    DicomImage image(&file_->dataset(), file_->xfer, CIF_UsePartialAccessToPixelData,
                     static_cast<unsigned long>(index), 1);
    const std::string which = "frame " + std::to_string(index + 1) + " of '" + file_->name + "'";
    const auto undecodable = [&] {
        return InputError("cannot decode " + which + ": its image data is damaged or not what its header says (" +
                          DicomImage::getString(image.getStatus()) + ")");
    };
    if (image.getStatus() != EIS_Normal) throw undecodable();
    const int rows = static_cast<int>(image.getHeight()), columns = static_cast<int>(image.getWidth());
    const bool grey = image.isMonochrome();
    const void* out = image.getOutputData(kBitsOut, 0, 0);
    if (!out || image.getOutputDataSize(kBitsOut) <
                    static_cast<unsigned long>(rows) * static_cast<unsigned long>(columns) * (grey ? 1u : 3u))
        throw undecodable();
    const cv::Mat rendered(rows, columns, grey ? CV_8UC1 : CV_8UC3, const_cast<void*>(out));
    cv::Mat bgr;
    cv::cvtColor(rendered, bgr, grey ? cv::COLOR_GRAY2BGR : cv::COLOR_RGB2BGR);
    file_->releaseFragment(index);
    return bgr;
}

}  // namespace orbelin_gate
