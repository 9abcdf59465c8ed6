/*
 * Reads a DICOM Segmentation that outlines structures on one known image, and keeps for each image
 * frame the masks drawn on it, labelled by structure. Loading runs in a fixed order: the raw file
 * is bounded and parsed, its header is checked against the image and its own pixel data, dcmseg
 * loads it, and what dcmseg holds is compared with the header. Segments are then mapped to
 * structures, and each segmentation frame is resolved to its segment, its source frames and its
 * mask. The header check records the frame count and pixel type on which the later steps rely. A
 * problem throws InputError, except unmapped segments and overlaps, which warn.
 */
#include "gate/inputs/dicom_seg.h"

#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/common/warning.h"
#include "gate/inputs/dicom_bytes.h"
#include "gate/inputs/dicom_frames.h"
#include "gate/inputs/dicom_scan.h"
#include "gate/inputs/dicom_setup.h"
#include "gate/common/structure_names.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmfg/fgseg.h>
#include <dcmtk/dcmseg/segdoc.h>
#include <dcmtk/dcmseg/segment.h>
#include <dcmtk/dcmseg/segutils.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

namespace orbelin_gate {

namespace {

// All frames' masks are held at a byte a pixel: this bounds that memory
// (256 MB, over 800 frames of 640x480) before anything is read into it.
constexpr double kMaxMaskPixels = 256.0 * 1024 * 1024;
// Bits Allocated that each type has to come with: packed bits for BINARY, a byte a pixel for
// FRACTIONAL.
constexpr Uint16 kBinaryBits = 1;
constexpr Uint16 kFractionalBits = 8;
constexpr int kBitsPerByte = 8;
// Source frames named in one overlap warning before "...".
constexpr size_t kFramesNamed = 5;

// `number` is 1-based, as the file's frames refer to it. An empty `structure` means the segment is
// left out of the result.
struct Segment {
    Uint16 number = 0;
    SegmentIdentity identity;
    std::optional<int> structure;
};

// One source frame a segmentation frame lies on: its 1-based number.
using SourceFrames = std::vector<long>;

// Carries the file's name for messages and the facts checkHeader learns. checkHeader must run
// before checkLoaded, frames and maskOf, which use those facts. The bytes are not owned and have
// to outlive the reader.
class Reader {
public:
    Reader(const std::string& path, const std::string* bytes, const SegmentedImage& image)
        : path_(path), bytes_(bytes), image_(image) {}

    // The message continues the quoted path, so `what` starts with a verb, as in "holds no
    // segments".
    [[noreturn]] void fail(const std::string& what) const { throw InputError("'" + path_ + "' " + what); }

    // The data set returned belongs to `file`, which the caller must keep for as long as it uses
    // the reference.
    DcmDataset& load(DcmFileFormat& file) const {
        if (!(bytes_ ? bytesLookLikeDicom(*bytes_) : looksLikeDicom(path_)))
            fail("is not a DICOM file: it lacks the DICM prefix after the 128-byte preamble");
        // Bounded before DCMTK reads it, as an image is: its parser recurses
        // and inflates whole. dcmseg builds an object for every segment and
        // every frame's functional groups, so those items are counted too.
        const std::vector<CountedSequence> counted = countedItems();
        if (bytes_)
            scanDicomStructure(path_, *bytes_, counted);
        else
            scanDicomStructure(path_, counted);
        // ERM_fileOnly has DCMTK refuse a bare data set without a file header, in line with the
        // prefix test above.
        const OFCondition status =
            bytes_ ? readDicomBytes(file, *bytes_)
                   : file.loadFile(path_.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_fileOnly);
        if (status.bad()) fail(std::string("is not a readable DICOM file (cut short or damaged): ") + status.text());
        return *file.getDataset();
    }

    // The segments, and the frames a mask of the image's size each that the
    // masks' bound leaves room for.
    std::vector<CountedSequence> countedItems() const {
        // At least 1, so that an image of no size does not divide by zero. For 640x480 the bound
        // is 268435456 / 307200 = 873.8, rounded down to 873 frames.
        const double imagePixels = std::max(1.0, static_cast<double>(image_.size.area()));
        const auto frames = static_cast<uint64_t>(kMaxMaskPixels / imagePixels);
        const auto tag = [](const DcmTagKey& t) { return static_cast<uint32_t>(t.getGroup()) << 16 | t.getElement(); };
        return {{tag(DCM_SegmentSequence), inputLimits().maxSegments,
                 "holds more than the limit of " + std::to_string(inputLimits().maxSegments) +
                     " segments (raise it with --max-segments)"},
                {tag(DCM_PerFrameFunctionalGroupsSequence), frames,
                 "holds more than " + std::to_string(frames) + " frames of " + std::to_string(image_.size.width) +
                     "x" + std::to_string(image_.size.height) + ", more than this tool holds"}};
    }

    // What the header promises, checked against the pixel data before
    // dcmseg copies any of it.
    void checkHeader(DcmDataset& ds) {
        OFString sopClass;
        // An absent UID leaves the string empty, which fails the comparison and is reported as ''.
        ds.findAndGetOFString(DCM_SOPClassUID, sopClass);
        if (sopClass != UID_SegmentationStorage)
            fail("is not a DICOM Segmentation (its SOP Class UID is '" + std::string(sopClass.c_str()) + "')");
        const DcmXfer xfer(ds.getOriginalXfer());
        if (xfer.isEncapsulated())
            fail(std::string("is a segmentation stored as ") + xfer.getXferName() +
                 "; this tool reads uncompressed segmentations");
        Uint16 rows = 0, columns = 0;
        // hasVr passes an absent element, so the lookups after it are what refuse a missing size.
        // Both are needed: one for the wrong representation, the other for absence.
        if (!hasVr(ds, DCM_Rows, EVR_US) || !hasVr(ds, DCM_Columns, EVR_US) || ds.findAndGetUint16(DCM_Rows, rows).bad() || ds.findAndGetUint16(DCM_Columns, columns).bad() || !rows ||
            !columns)
            fail("gives no image size (Rows, Columns)");
        // maskOf takes its rows and columns from the image, so a segmentation of another size
        // would have its pixels read in the wrong places.
        if (rows != image_.size.height || columns != image_.size.width)
            fail("segments images of " + std::to_string(columns) + "x" + std::to_string(rows) + " pixels but '" +
                 image_.file + "' is " + std::to_string(image_.size.width) + "x" +
                 std::to_string(image_.size.height));
        Sint32 frames = 0;
        if (!hasVr(ds, DCM_NumberOfFrames, EVR_IS) || ds.findAndGetSint32(DCM_NumberOfFrames, frames).bad() ||
            frames < 1)
            fail("gives no usable number of frames");
        // Stored only after it is known to be at least 1, because frames() converts it to an
        // unsigned type.
        frames_ = frames;
        const std::string type = codeString(ds, DCM_SegmentationType, "Segmentation Type");
        Uint16 bits = 0;
        // Bits stay 0 when the element is absent, and 0 matches neither of the two accepted pairs.
        ds.findAndGetUint16(DCM_BitsAllocated, bits);
        fractional_ = type == "FRACTIONAL";
        if (!(type == "BINARY" && bits == kBinaryBits) && !(fractional_ && bits == kFractionalBits))
            fail("is a segmentation of type '" + type + "' with " + std::to_string(bits) +
                 " bits allocated; this tool reads BINARY (1 bit) and FRACTIONAL (8 bits) segmentations");
        // Multiplied as doubles, so large frame counts cannot overflow an integer before the
        // comparison.
        const double pixels = static_cast<double>(rows) * columns * frames;
        if (pixels > kMaxMaskPixels)
            fail("holds " + std::to_string(frames) + " frames of " + std::to_string(columns) + "x" +
                 std::to_string(rows) + ", more than this tool holds");
        if (fractional_) {
            // Called for its refusal of a wrong value representation; the value itself is not
            // used.
            codeString(ds, DCM_SegmentationFractionalType, "Segmentation Fractional Type");
            Uint16 maximum = 0;
            if (!hasVr(ds, DCM_MaximumFractionalValue, EVR_US) ||
                ds.findAndGetUint16(DCM_MaximumFractionalValue, maximum).bad() || maximum == 0)
                fail("is a FRACTIONAL segmentation without a Maximum Fractional Value above 0");
            // A maximum the stored bits cannot reach would put every pixel outside every segment.
            Uint16 stored = 0;
            if (ds.findAndGetUint16(DCM_BitsStored, stored).bad() || stored < 1 || stored > bits)
                fail("is a FRACTIONAL segmentation whose Bits Stored is not 1 to its " + std::to_string(bits) +
                     " bits allocated");
            // With 8 bits stored this is 255 and with 4 it is 15, so a maximum of 16 over 4 bits
            // is refused. The check above keeps the shift between 1 and 8.
            const unsigned reachable = (1u << stored) - 1;
            if (maximum > reachable)
                fail("is a FRACTIONAL segmentation whose Maximum Fractional Value " + std::to_string(maximum) +
                     " is more than its " + std::to_string(stored) + " bits stored hold (" +
                     std::to_string(reachable) + ")");
            maximumFraction_ = maximum;
        }
        // BINARY frames are packed one after another with no padding between them, so the bits are
        // totalled before rounding: three frames of 3x3 are 27 bits, hence 4 bytes. A FRACTIONAL
        // frame of 5x5 is 25 bytes, evened up to 26.
        DcmElement* data = nullptr;
        // Rounded up to an even length, as dcmseg asks of it before it reads any frame.
        const double needed = 2 * std::ceil((fractional_ ? pixels : std::ceil(pixels / kBitsPerByte)) / 2);
        if (ds.findAndGetElement(DCM_PixelData, data).bad() || !data || data->ident() != EVR_PixelData)
            fail("has no pixel data (7FE0,0010) of value representation OB or OW: it holds no segment");
        if (static_cast<double>(data->getLength()) < needed)
            fail("is cut short or damaged: its pixel data holds " + std::to_string(data->getLength()) + " bytes, " +
                 std::to_string(frames) + " frames need " + std::to_string(static_cast<long long>(needed)));
        DcmSequenceOfItems* perFrame = nullptr;
        // sourcesOf looks up the item at a frame's own index, which holds good only if there is
        // one item for each frame.
        if (ds.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, perFrame).bad() || !perFrame ||
            perFrame->card() != static_cast<unsigned long>(frames))
            fail("is damaged: its Per-frame Functional Groups Sequence does not hold one item for each of its " +
                 std::to_string(frames) + " frames");
    }

    // What dcmseg loaded agrees with what was checked: it reads the type
    // through a code string of its own and, when that fails, keeps the
    // segments and the functional groups but loads no frame at all, and a
    // frame asked of it then is a read through a null pointer. With the type
    // it read, it holds every frame the checked pixel data holds.
    void checkLoaded(DcmSegmentation& seg) const {
        const DcmSegTypes::E_SegmentationType expected = fractional_ ? DcmSegTypes::ST_FRACTIONAL : DcmSegTypes::ST_BINARY;
        if (seg.getSegmentationType() != expected)
            fail("is a segmentation whose frames DCMTK cannot read (it takes its type for '" +
                 std::string(DcmSegTypes::segtype2OFString(seg.getSegmentationType()).c_str()) + "')");
        if (seg.getNumberOfFrames() != frames())
            fail("is damaged: it declares " + std::to_string(frames()) + " frames but holds " +
                 std::to_string(seg.getNumberOfFrames()));
    }

    // The result keeps unmapped segments too, so that segment n stays at index n - 1, where
    // Segmentation::load looks it up. Dropping them here would shift every later segment onto the
    // wrong structure.
    std::vector<Segment> segments(DcmSegmentation& seg, const SegmentMap& map) const {
        std::vector<Segment> out;
        for (size_t n = 1; n <= seg.getNumberOfSegments(); ++n) {
            DcmSegment* s = seg.getSegment(n);
            if (!s) fail("is damaged: segment " + std::to_string(n) + " cannot be read");
            Segment segment;
            segment.number = static_cast<Uint16>(n);
            OFString text;
            // `text` is reused, and copied only when the call succeeds, so a missing label or code
            // leaves its field empty instead of taking the previous value.
            if (s->getSegmentLabel(text).good()) segment.identity.label = text.c_str();
            if (s->getSegmentedPropertyTypeCode().getCodeValue(text).good()) segment.identity.codeValue = text.c_str();
            if (s->getSegmentedPropertyTypeCode().getCodingSchemeDesignator(text).good())
                segment.identity.codeScheme = text.c_str();
            const SegmentMap::Choice choice = map.structureFor(segment.identity);
            segment.structure = choice.structure;
            // A segment that the user's map itself leaves out is dropped silently; the warning is
            // for those that nothing claimed.
            if (!choice.structure && !choice.chosenByMap)
                warn(name(segment) + " maps to no structure and is left out (map it with --segment-map)");
            out.push_back(segment);
        }
        if (out.empty()) fail("holds no segments");
        for (size_t a = 0; a < out.size(); ++a)
            for (size_t b = a + 1; b < out.size(); ++b)
                if (out[a].structure && out[a].structure == out[b].structure)
                    fail("has two segments for " + structureText(*out[a].structure) + ": " + shortName(out[a]) +
                         " and " + shortName(out[b]) + "; give --segment-map to choose");
        if (std::none_of(out.begin(), out.end(), [](const Segment& s) { return s.structure.has_value(); }))
            fail("has no segment that maps to a structure; name them with --segment-map");
        return out;
    }

    // The source frames segmentation frame `f` (0-based) lies on, read from
    // the data set itself: dcmiod hands frame numbers over as 16 bits, and
    // frame 65540 would come back as frame 4.
    SourceFrames sourcesOf(DcmDataset& ds, size_t f) const {
        const std::string which = "frame " + std::to_string(f + 1);
        DcmSequenceOfItems* derivations = nullptr;
        // The frame's own functional groups come first; only if they hold no derivation is the
        // shared group consulted. If neither has one, the loop below does not run and the frame is
        // refused for having no source.
        DcmItem* own = nullptr;
        if (ds.findAndGetSequenceItem(DCM_PerFrameFunctionalGroupsSequence, own, static_cast<int>(f)).bad() || !own ||
            own->findAndGetSequence(DCM_DerivationImageSequence, derivations).bad() || !derivations) {
            // A functional group may be given once for every frame.
            DcmItem* shared = nullptr;
            derivations = nullptr;
            if (ds.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good() && shared)
                shared->findAndGetSequence(DCM_DerivationImageSequence, derivations);
        }
        SourceFrames out;
        bool referenced = false;
        for (unsigned long d = 0; derivations && d < derivations->card(); ++d) {
            DcmSequenceOfItems* sources = nullptr;
            if (derivations->getItem(d)->findAndGetSequence(DCM_SourceImageSequence, sources).bad() || !sources)
                continue;
            for (unsigned long s = 0; s < sources->card(); ++s) {
                DcmItem* source = sources->getItem(s);
                OFString uid;
                source->findAndGetOFString(DCM_ReferencedSOPInstanceUID, uid);
                referenced = true;
                // Every reference has to name this very image, and an image without a UID matches
                // none. One frame pointing elsewhere refuses the whole file.
                if (image_.instanceUid.empty() || uid != image_.instanceUid.c_str())
                    fail("segments another image: its " + which + " references SOP Instance UID '" +
                         std::string(uid.c_str()) + "', and '" + image_.file + "' is '" + image_.instanceUid + "'");
                DcmElement* numbers = nullptr;
                // Leaving out the frame number is unambiguous only for a single-frame image, where
                // it means frame 1. An element that is present but empty lands here too, and the
                // loop below then adds nothing more.
                if (source->findAndGetElement(DCM_ReferencedFrameNumber, numbers).bad() || !numbers ||
                    numbers->getVM() == 0) {
                    if (image_.frames != 1)
                        fail("has a " + which + " that names no frame of the " + std::to_string(image_.frames) +
                             "-frame '" + image_.file + "' (no Referenced Frame Number)");
                    out.push_back(1);
                }
                for (unsigned long i = 0; numbers && i < numbers->getVM(); ++i) {
                    const long long k = frameNumber(*numbers, i, which);
                    // The range is tested while the number is still a long long, because long may
                    // be only 32 bits wide and the cast could turn a large number into a valid
                    // one.
                    if (k < 1 || k > image_.frames)
                        fail("has a " + which + " on frame " + std::to_string(k) + " of '" + image_.file +
                             "', which has " + std::to_string(image_.frames) + (image_.frames == 1 ? " frame" : " frames"));
                    out.push_back(static_cast<long>(k));
                }
            }
        }
        if (!referenced)
            fail("has a " + which + " with no source frame: no Source Image Sequence in its Derivation Image Sequence");
        return out;
    }

    // Value `i` of a Referenced Frame Number, as written: a whole number of any size and sign.
    long long frameNumber(DcmElement& numbers, unsigned long i, const std::string& which) const {
        OFString text;
        numbers.getOFString(text, i);
        const std::string value(text.c_str());
        // DICOM pads such strings with spaces, so "4 " has to read as 4. A value of nothing but
        // spaces becomes empty.
        const size_t first = value.find_first_not_of(' '), last = value.find_last_not_of(' ');
        const std::string trimmed = first == std::string::npos ? "" : value.substr(first, last - first + 1);
        char* end = nullptr;
        errno = 0;
        const long long k = std::strtoll(trimmed.c_str(), &end, 10);
        // strtoll stops quietly at the first character it cannot use, so "4.5" would read as 4;
        // *end catches the rest. An empty string would read as 0, and an overflowing number would
        // be clamped, which errno reveals.
        if (trimmed.empty() || *end || errno == ERANGE)
            fail("has a " + which + " whose Referenced Frame Number '" + value + "' is not a whole number");
        return k;
    }

    // The number is returned 1-based and within the segment count, so the caller can subtract 1
    // and index without a further check. A frame lacking the segmentation group is refused along
    // with one whose number is out of range.
    Uint16 segmentOf(FGInterface& groups, size_t f, size_t segmentCount) const {
        auto* s = dynamic_cast<FGSegmentation*>(groups.get(static_cast<Uint32>(f), DcmFGTypes::EFG_SEGMENTATION));
        Uint16 number = 0;
        if (!s || s->getReferencedSegmentNumber(number).bad() || number < 1 || number > segmentCount)
            fail("has a frame " + std::to_string(f + 1) + " that names none of its " + std::to_string(segmentCount) +
                 " segments");
        return number;
    }

    // The frame's pixels in the segment, as 0 or 255.
    cv::Mat maskOf(DcmSegmentation& seg, size_t f) const {
        const DcmIODTypes::Frame* frame = seg.getFrame(f);
        const int rows = image_.size.height, columns = image_.size.width;
        const size_t pixels = static_cast<size_t>(rows) * static_cast<size_t>(columns);
        if (!frame || !frame->pixData) fail("is damaged: frame " + std::to_string(f + 1) + " cannot be read");
        std::unique_ptr<DcmIODTypes::Frame> unpacked;
        const Uint8* values = frame->pixData;
        // A BINARY frame whose length differs from the pixel count is still packed: 640x480 takes
        // 38400 bytes for 307200 pixels. The length is checked before unpacking, so that cut short
        // frames are refused first.
        if (!fractional_ && frame->length != pixels) {
            if (frame->length * kBitsPerByte < pixels) fail("is damaged: frame " + std::to_string(f + 1) + " is cut short");
            unpacked.reset(DcmSegUtils::unpackBinaryFrame(frame, static_cast<Uint16>(rows), static_cast<Uint16>(columns)));
            if (!unpacked || !unpacked->pixData || unpacked->length < pixels)
                fail("is damaged: frame " + std::to_string(f + 1) + " cannot be unpacked");
            values = unpacked->pixData;
        } else if (frame->length < pixels) {
            fail("is damaged: frame " + std::to_string(f + 1) + " is cut short");
        }
        // A view over the frame's bytes, not a copy; the const_cast only satisfies the
        // constructor, as nothing writes through it. The comparisons below produce a new matrix,
        // so the mask stays valid once `unpacked` is freed.
        const cv::Mat raw(rows, columns, CV_8UC1, const_cast<Uint8*>(values));
        // A fractional pixel is in the segment from half the Maximum Fractional Value up.
        if (fractional_) return raw >= std::max(1.0, std::ceil(maximumFraction_ / 2));
        return raw != 0;
    }

    // Whether the element, when present, has the value representation dcmseg reads it with.
    static bool hasVr(DcmItem& item, const DcmTagKey& tag, DcmEVR vr) {
        DcmElement* e = nullptr;
        // True for an absent element as well, so a caller that needs the value must still check
        // that it is there.
        return item.findAndGetElement(tag, e).bad() || !e || e->ident() == vr;
    }

    // A code string's value; one stored under another value representation
    // is refused, as dcmseg would read none of it.
    std::string codeString(DcmItem& item, const DcmTagKey& tag, const std::string& name) const {
        DcmElement* e = nullptr;
        // Absence gives an empty string and not a refusal; for the segmentation type, checkHeader
        // then rejects the empty value.
        if (item.findAndGetElement(tag, e).bad() || !e) return "";
        if (e->ident() != EVR_CS)
            fail("is damaged: its " + name + " " + DcmTag(tag).toString().c_str() + " is stored as " +
                 DcmVR(e->ident()).getVRName() + ", not as a code string (CS)");
        OFString value;
        e->getOFString(value, 0);
        return value.c_str();
    }

    // Gives text such as 2 'left lobe', for messages that already name the file; name() adds the
    // path for warnings, which do not.
    static std::string shortName(const Segment& s) {
        return std::to_string(s.number) + " '" + s.identity.label + "'";
    }
    std::string name(const Segment& s) const { return "'" + path_ + "' segment " + shortName(s); }
    static std::string structureText(int structure) {
        return "structure " + std::to_string(structure) + " (" + structureName(structure) + ")";
    }

    size_t frames() const { return static_cast<size_t>(frames_); }

private:
    std::string path_;
    const std::string* bytes_;  // the file, when it is in memory
    SegmentedImage image_;
    // These three are set by checkHeader and keep their defaults until then; maximumFraction_ is
    // set for FRACTIONAL files only.
    Sint32 frames_ = 0;
    bool fractional_ = false;
    double maximumFraction_ = 0;
};

// Compares each pair of masks on a frame. They can be combined directly because maskOf gives each
// the image's size. The map runs in ascending frame order, so the frames named in a warning do
// too.
void warnOfOverlaps(const std::string& path, const std::map<long, std::vector<LabelledMask>>& frames) {
    // By structure pair: the frames where they overlap and the most pixels they share on one.
    std::map<std::pair<int, int>, std::pair<std::vector<long>, int>> overlaps;
    for (const auto& [number, masks] : frames)
        for (size_t a = 0; a < masks.size(); ++a)
            for (size_t b = a + 1; b < masks.size(); ++b) {
                // Masks hold 0 or 255, so their bitwise AND is non-zero exactly where both
                // segments cover the pixel.
                const int shared = cv::countNonZero(masks[a].mask & masks[b].mask);
                if (!shared) continue;
                auto& o = overlaps[{masks[a].label, masks[b].label}];
                o.first.push_back(number);
                // The warning gives the worst single frame, not a sum: 10 shared pixels on one
                // frame and 40 on another are reported as up to 40.
                o.second = std::max(o.second, shared);
            }
    for (const auto& [pair, o] : overlaps) {
        std::string where;
        for (size_t i = 0; i < o.first.size() && i < kFramesNamed; ++i)
            where += (i ? ", " : "") + std::to_string(o.first[i]);
        // With seven frames, the first five are listed and the dots stand for the other two.
        if (o.first.size() > kFramesNamed) where += ", ...";
        warn("'" + path + "': the segments for " + structureName(pair.first) + " and " + structureName(pair.second) +
             " overlap (up to " + std::to_string(o.second) + " pixels, on " +
             (o.first.size() == 1 ? "frame " : "frames ") + where + "); each outline is traced from its own segment");
    }
}

}  // namespace

Segmentation Segmentation::open(const std::string& path, const SegmentedImage& image, const SegmentMap& map) {
    return load(path, nullptr, image, map);
}

// `name` serves only in messages; a non-null `bytes` is what makes the reader take the data from
// memory.
Segmentation Segmentation::fromMemory(const std::string& name, const std::string& bytes, const SegmentedImage& image,
                                      const SegmentMap& map) {
    return load(name, &bytes, image, map);
}

// The order of steps matters: the header is checked before dcmseg copies any pixels, and
// checkLoaded runs before a frame is asked for. `file` is declared ahead of `seg` and owns `ds`,
// which the loop still reads.
Segmentation Segmentation::load(const std::string& path, const std::string* bytes, const SegmentedImage& image,
                                const SegmentMap& map) {
    setUpDcmtk();
    Reader reader(path, bytes, image);
    DcmFileFormat file;
    DcmDataset& ds = reader.load(file);
    reader.checkHeader(ds);
    DcmSegmentation* loaded = nullptr;
    const OFCondition status = DcmSegmentation::loadDataset(ds, loaded);
    // Takes ownership at once, so that whatever was loaded is freed when a later check throws.
    std::unique_ptr<DcmSegmentation> seg(loaded);
    if (status.bad() || !seg) reader.fail(std::string("is not a readable DICOM Segmentation: ") + status.text());
    reader.checkLoaded(*seg);

    const std::vector<Segment> segments = reader.segments(*seg, map);
    FGInterface& groups = seg->getFunctionalGroups();
    Segmentation out;
    std::set<std::pair<long, Uint16>> seen;  // (source frame, segment) pairs already read
    for (size_t f = 0; f < reader.frames(); ++f) {
        const Segment& segment = segments[reader.segmentOf(groups, f, segments.size()) - 1];
        // Resolved before unmapped segments are skipped, so a frame that refers to another image
        // is refused even if its segment would be left out.
        const SourceFrames sources = reader.sourcesOf(ds, f);
        if (!segment.structure) continue;
        // Built once for the frame; when it lies on several source frames, their entries share the
        // same pixels, since copying a cv::Mat does not copy its data.
        const cv::Mat mask = reader.maskOf(*seg, f);
        for (long k : sources) {
            // Two masks for one segment on one frame would leave unclear which is meant. Once
            // segment 2 is read on frame 3, a second such pair fails, also when a single
            // segmentation frame names frame 3 twice.
            if (!seen.emplace(k, segment.number).second)
                reader.fail("holds segment " + Reader::shortName(segment) + " on frame " + std::to_string(k) +
                            " twice");
            // An empty mask is not stored, though its pair still counts as seen. A frame with only
            // empty masks therefore gets no entry at all.
            if (cv::countNonZero(mask)) out.frames_[k].push_back({*segment.structure, mask});
        }
    }
    warnOfOverlaps(path, out.frames_);
    return out;
}

// Takes the 1-based frame number; one without masks, or outside the image, yields a shared empty
// list. The reference into frames_ lasts only as long as this object does.
const std::vector<LabelledMask>& Segmentation::masksOn(long number) const {
    static const std::vector<LabelledMask> kNone;
    const auto found = frames_.find(number);
    return found == frames_.end() ? kNone : found->second;
}

}  // namespace orbelin_gate
