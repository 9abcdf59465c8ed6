/*
 * Lets DCMTK decode JPEG 2000 pixel data by handing each frame to OpenJPEG.
 * registerJpeg2000Decoder puts one decoder object into DCMTK's codec list, through which DCMTK
 * reaches decode for a whole image or decodeFrame for a single frame. decode sizes the output from
 * the dataset's header and calls decodeFrame in frame order, passing a fragment index along so
 * that each frame starts where the last one ended. decodeFrame joins the frame's fragments, and
 * decodeCodestream checks them against the header, decodes them and writes the samples.
 */
#include "gate/inputs/jpeg2000_codec.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dctk.h>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace orbelin_gate {

namespace {

constexpr Uint8 kMarker = 0xff;
constexpr Uint8 kStartOfCodestream = 0x4f;  // SOC, FF4F: where each frame's codestream begins
// A JP2 file (a codestream in boxes) begins with this signature box; DICOM
// asks for the bare codestream, but some writers store the file.
constexpr Uint8 kJp2Signature[] = {0x00, 0x00, 0x00, 0x0c, 0x6a, 0x50, 0x20, 0x20};
constexpr int kBitsPerByte = 8;
// The condition code of every failure here; the text says what failed.
constexpr unsigned short kDecoderFailure = 0x7a0;

OFCondition failure(const char* what) { return makeOFCondition(OFM_dcmdata, kDecoderFailure, OF_error, what); }

bool isJpeg2000(E_TransferSyntax xfer) { return xfer == EXS_JPEG2000LosslessOnly || xfer == EXS_JPEG2000; }

struct Layout {
    Uint16 rows = 0, columns = 0, samples = 0, bitsAllocated = 0, planar = 0;
    Sint32 frames = 1;
    size_t bytesPerSample() const { return bitsAllocated / kBitsPerByte; }
    // 480 rows of 640 columns with three 8-bit samples make 921600 bytes. The first factor is
    // widened so that the product is not computed in int.
    size_t frameBytes() const { return static_cast<size_t>(rows) * columns * samples * bytesPerSample(); }
};

// Planar configuration and frame count may be absent: they then count as 0 (interleaved) and 1.
// The other four are required, and a zero side, a sample count other than 1 or 3, or a depth other
// than 8 or 16 bits makes the call fail; callers must not use the layout then.
bool layoutOf(DcmItem& ds, Layout& l) {
    if (ds.findAndGetUint16(DCM_Rows, l.rows).bad() || ds.findAndGetUint16(DCM_Columns, l.columns).bad() ||
        ds.findAndGetUint16(DCM_SamplesPerPixel, l.samples).bad() ||
        ds.findAndGetUint16(DCM_BitsAllocated, l.bitsAllocated).bad())
        return false;
    ds.findAndGetUint16(DCM_PlanarConfiguration, l.planar);
    if (ds.findAndGetSint32(DCM_NumberOfFrames, l.frames).bad()) l.frames = 1;
    return l.rows && l.columns && (l.samples == 1 || l.samples == 3) &&
           (l.bitsAllocated == kBitsPerByte || l.bitsAllocated == 2 * kBitsPerByte) && l.frames >= 1;
}

// The codestream as OpenJPEG reads it: from memory.
struct Source {
    const Uint8* data;
    size_t size;
    // Does not pass size: reads and skips stop there and a seek beyond it is refused, so size - at
    // cannot wrap.
    size_t at = 0;
};

OPJ_SIZE_T readFrom(void* buffer, OPJ_SIZE_T bytes, void* user) {
    Source& s = *static_cast<Source*>(user);
    // OpenJPEG takes -1, not 0, as the end of the stream.
    if (s.at >= s.size) return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(bytes, s.size - s.at);
    std::memcpy(buffer, s.data + s.at, n);
    s.at += n;
    return n;
}

OPJ_OFF_T skipIn(OPJ_OFF_T bytes, void* user) {
    Source& s = *static_cast<Source*>(user);
    if (bytes < 0) return -1;
    const size_t n = std::min<size_t>(static_cast<size_t>(bytes), s.size - s.at);
    s.at += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL seekIn(OPJ_OFF_T to, void* user) {
    Source& s = *static_cast<Source*>(user);
    if (to < 0 || static_cast<size_t>(to) > s.size) return OPJ_FALSE;
    s.at = static_cast<size_t>(to);
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

// These deleters tie OpenJPEG's objects to unique_ptr, so that an early return in decodeCodestream
// frees what was made so far.
struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// Decodes one codestream into `out` (frame layout `l`), refusing one whose
// header disagrees with the DICOM header before any pixel is decoded.
OFCondition decodeCodestream(const std::vector<Uint8>& code, const Layout& l, Uint8* out) {
    const bool jp2 = code.size() >= sizeof kJp2Signature &&
                     std::memcmp(code.data(), kJp2Signature, sizeof kJp2Signature) == 0;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec) return failure("cannot start the JPEG 2000 decoder");
    opj_set_error_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return failure("cannot start the JPEG 2000 decoder");

    // Declared before the stream that points to it, so it outlives the stream. The stream does not
    // own it, hence the null free function below.
    Source source{code.data(), code.size()};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_default_create(OPJ_TRUE));
    if (!stream) return failure("cannot start the JPEG 2000 decoder");
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), code.size());
    opj_stream_set_read_function(stream.get(), readFrom);
    opj_stream_set_skip_function(stream.get(), skipIn);
    opj_stream_set_seek_function(stream.get(), seekIn);

    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) return failure("JPEG 2000 header is damaged");
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    // The image area may start away from the grid's origin, so its width is x1 - x0: with x0 = 16
    // and x1 = 656 it is 640.
    if (image->numcomps != l.samples || image->x1 - image->x0 != l.columns || image->y1 - image->y0 != l.rows)
        return failure("JPEG 2000 image is not the size or kind the DICOM header gives");
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        // A dx or dy above 1 means a subsampled component, with fewer values than pixels. A 12-bit
        // component fits 16 allocated bits but not 8, and a precision of zero would give a
        // negative shift below.
        if (comp.dx != 1 || comp.dy != 1 || comp.prec == 0 || comp.prec > l.bitsAllocated)
            return failure("JPEG 2000 component does not fit the DICOM header's samples");
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return failure("JPEG 2000 data is damaged");

    const size_t pixels = static_cast<size_t>(l.rows) * l.columns;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (!comp.data || comp.w != l.columns || comp.h != l.rows) return failure("JPEG 2000 data is damaged");
        // Interleaved (planar configuration 0) or one plane per sample.
        const size_t step = l.planar ? 1 : l.samples, first = l.planar ? c * pixels : c;
        // For 12 bits the range is 0 to 4095 unsigned and -2048 to 2047 signed; the signed top is
        // the 4095 >> 1 in the clamp.
        const OPJ_INT32 top = (1 << comp.prec) - 1, bottom = comp.sgnd ? -(1 << (comp.prec - 1)) : 0;
        for (size_t i = 0; i < pixels; ++i) {
            // Lossy decoding can overshoot the range. Without the clamp the casts below would
            // wrap, and an 8-bit 256 would turn into 0.
            const OPJ_INT32 v = std::clamp(comp.data[i], bottom, comp.sgnd ? top >> 1 : top);
            // Counts samples, not bytes. In RGB, the green (c = 1) of pixel 10 lands at 1 + 10 * 3
            // = 31 when interleaved, or at pixels + 10 in planes.
            const size_t at = first + i * step;
            if (l.bytesPerSample() == 1)
                out[at] = static_cast<Uint8>(v);
            else
                reinterpret_cast<Uint16*>(out)[at] = static_cast<Uint16>(v);
        }
    }
    return EC_Normal;
}

// Tells decodeFrame where the next frame begins. A fragment under two bytes, even an empty one,
// cannot match and so joins the current frame.
bool startsCodestream(DcmPixelItem& fragment) {
    Uint8* bytes = nullptr;
    return fragment.getLength() >= 2 && fragment.getUint8Array(bytes).good() && bytes && bytes[0] == kMarker &&
           bytes[1] == kStartOfCodestream;
}

class Jpeg2000Decoder : public DcmCodec {
public:
    OFCondition decode(const DcmRepresentationParameter*, DcmPixelSequence* pixels, DcmPolymorphOBOW& out,
                       const DcmCodecParameter* cp, const DcmStack& stack, OFBool& removeOldRep) const override {
        // The top of the stack is the pixel data element itself; the entry below it is the dataset
        // that holds the image header.
        DcmItem* ds = stack.card() > 1 ? dynamic_cast<DcmItem*>(stack.elem(1)) : nullptr;
        Layout l;
        if (!ds || !pixels || !layoutOf(*ds, l)) return failure("image header does not fit its JPEG 2000 data");
        const size_t total = l.frameBytes() * static_cast<size_t>(l.frames);
        // createUint8Array takes a 32-bit count, which a larger total would overflow: 5000 frames
        // of 921600 bytes come to 4608000000, above the 4294967294 allowed here.
        if (total % 2 || total > OFstatic_cast(size_t, 0xfffffffe)) return failure("JPEG 2000 image too large");
        Uint8* buffer = nullptr;
        if (out.createUint8Array(static_cast<Uint32>(total), buffer).bad() || !buffer)
            return failure("cannot hold the decoded JPEG 2000 image");
        // Zero asks decodeFrame to look up the first fragment. Each call then leaves the next
        // frame's start here, so the frames must be decoded in order.
        Uint32 fragment = 0;
        OFString model;
        for (Sint32 f = 0; f < l.frames; ++f) {
            const OFCondition status = decodeFrame(nullptr, pixels, cp, ds, static_cast<Uint32>(f), fragment,
                                                   buffer + l.frameBytes() * static_cast<size_t>(f),
                                                   static_cast<Uint32>(l.frameBytes()), model);
            if (status.bad()) return status;
        }
        // The dataset has not been changed, so its compressed pixel data stays usable.
        removeOldRep = OFFalse;
        return EC_Normal;
    }

    OFCondition decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence* pixels, const DcmCodecParameter*,
                            DcmItem* ds, Uint32 frame, Uint32& startFragment, void* buffer, Uint32 bufferSize,
                            OFString& model) const override {
        Layout l;
        if (!ds || !pixels || !buffer || !layoutOf(*ds, l)) return failure("image header does not fit its JPEG 2000 data");
        if (frame >= static_cast<Uint32>(l.frames) || bufferSize < l.frameBytes())
            return failure("no such JPEG 2000 frame");
        const unsigned long fragments = pixels->card();
        // Item 0 of the sequence is the offset table, not part of a frame, so 0 can stand for a
        // start not yet known.
        if (startFragment == 0 &&
            DcmCodec::determineStartFragment(frame, l.frames, pixels, startFragment).bad())
            return failure("cannot find the JPEG 2000 frame's fragments");
        if (startFragment == 0 || startFragment >= fragments) return failure("cannot find the JPEG 2000 frame's fragments");

        // A frame's codestream runs on to the next fragment that begins one
        // (or to the end, for the last frame or a single-frame image).
        std::vector<Uint8> code;
        // Say items 1 and 2 hold frame 0 and item 3 begins frame 1. Item 1 is added; item 2 does
        // not begin a codestream and is added too; item 3 does, so the loop stops with next = 3.
        Uint32 next = startFragment;
        do {
            DcmPixelItem* item = nullptr;
            Uint8* bytes = nullptr;
            if (pixels->getItem(item, next).bad() || !item) return failure("JPEG 2000 fragment missing");
            // An empty fragment leaves bytes null, and the insert below then adds nothing.
            if (item->getLength() && (item->getUint8Array(bytes).bad() || !bytes))
                return failure("JPEG 2000 fragment unreadable");
            code.insert(code.end(), bytes, bytes + item->getLength());
            ++next;
            DcmPixelItem* following = nullptr;
            if (next >= fragments || pixels->getItem(following, next).bad() || !following) break;
            if (l.frames > 1 && startsCodestream(*following)) break;
        } while (true);

        const OFCondition status = decodeCodestream(code, l, static_cast<Uint8*>(buffer));
        if (status.bad()) return status;
        // Moved on only once the frame has decoded; after the last frame it equals the number of
        // items.
        startFragment = next;
        return determineDecompressedColorModel(nullptr, pixels, nullptr, ds, model);
    }

    OFCondition encode(const Uint16*, const Uint32, const DcmRepresentationParameter*, DcmPixelSequence*&,
                       const DcmCodecParameter*, DcmStack&, OFBool&) const override {
        return EC_IllegalCall;  // a reader only
    }

    OFCondition encode(const E_TransferSyntax, const DcmRepresentationParameter*, DcmPixelSequence*,
                       const DcmRepresentationParameter*, DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&,
                       OFBool&) const override {
        return EC_IllegalCall;
    }

    // Only the way from JPEG 2000 to an uncompressed syntax is offered, in step with the encode
    // methods, which refuse every call.
    OFBool canChangeCoding(const E_TransferSyntax from, const E_TransferSyntax to) const override {
        return isJpeg2000(from) && DcmXfer(to).isNotEncapsulated();
    }

    // The colour transforms of JPEG 2000 (YBR_RCT, YBR_ICT) are undone by
    // the decoder: such frames come out as RGB.
    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter*, DcmPixelSequence*,
                                                const DcmCodecParameter*, DcmItem* ds,
                                                OFString& model) const override {
        if (!ds) return EC_IllegalParameter;
        OFString photometric;
        // Without this attribute the colour model is unknown, and decodeFrame returns the error
        // even though the pixels are already written.
        if (ds->findAndGetOFString(DCM_PhotometricInterpretation, photometric).bad()) return EC_TagNotFound;
        model = photometric == "YBR_RCT" || photometric == "YBR_ICT" ? OFString("RGB") : photometric;
        return EC_Normal;
    }
};

// DCMTK's codec list asks for a parameter object of each kind; this decoder has no settings.
class NoParameters : public DcmCodecParameter {
public:
    DcmCodecParameter* clone() const override { return new NoParameters; }
    const char* className() const override { return "orbelin_gate::NoParameters"; }
};

class NoRepresentation : public DcmRepresentationParameter {
public:
    DcmRepresentationParameter* clone() const override { return new NoRepresentation; }
    const char* className() const override { return "orbelin_gate::NoRepresentation"; }
    OFBool operator==(const DcmRepresentationParameter& other) const override {
        // There are no settings to compare, so two objects are equal when their class names are.
        return std::strcmp(other.className(), className()) == 0;
    }
};

}  // namespace

void registerJpeg2000Decoder() {
    // Registered for the life of the process, as DCMTK's own decoders are.
    static const Jpeg2000Decoder decoder;
    static const NoRepresentation representation;
    static const NoParameters parameters;
    // The codec list keeps these addresses, not copies, so the three objects need static storage;
    // locals would leave it with dangling pointers.
    DcmCodecList::registerCodec(&decoder, &representation, &parameters);
}

}  // namespace orbelin_gate
