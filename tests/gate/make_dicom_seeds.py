"""Writes the DICOM fuzz target's hand-made seeds into dicom_corpus/: a small
loop in every transfer syntax the tool reads (implicit and explicit VR, big
endian, deflated, JPEG baseline and RLE, the encapsulated ones), sequences
nested inside one another, and the hostile files the reader's limits refuse
(nesting thousands deep and zeros, both deflated). Into dicom_seg_corpus/:
segmentations of the segmentation target's source image whose Segmentation
Type or Segmentation Fractional Type is stored under every other string
value representation (dcmseg reads them as code strings and, failing, loaded
no frame: the fractional ones as LO, SH, ST and AS are the 3,380-byte files
that crashed the reader, found_*). Run it again after changing
dicom_writer.py or seg_writer.py:

    /usr/bin/python3 tests/gate/make_dicom_seeds.py
"""
import io
import os
import struct
import sys

import numpy as np
from pydicom.tag import Tag
from pydicom.uid import (DeflatedExplicitVRLittleEndian, ExplicitVRBigEndian, ExplicitVRLittleEndian,
                         ImplicitVRLittleEndian, RLELossless)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import dicom_writer as dw  # noqa: E402
import fuzz_seeds  # noqa: E402
import seg_writer  # noqa: E402

CORPUS = os.path.join(HERE, "dicom_corpus")
SEG_CORPUS = os.path.join(HERE, "dicom_seg_corpus")
STRING_VRS = ["AE", "AS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UC", "UI", "UR", "UT"]
FOUND_VRS = {"LO", "SH", "ST", "AS"}
SIZE = 16
NESTED = 4
# Far past the default depth limit, and what ran DCMTK's parser off the stack.
TOO_DEEP = 20000
ZEROS = 64 << 20


def loop(colour=False, **kwargs):
    grey = (np.arange(SIZE * SIZE).reshape(SIZE, SIZE) % 251).astype(np.uint8)
    frame = np.dstack([grey, grey[::-1], 255 - grey]) if colour else grey
    ds = dw.us_dataset([frame, frame], frame_time_ms=20, regions=[dw.region(0, 0, SIZE - 1, SIZE - 1, 0.04)],
                       **kwargs)
    return dw.nest_sequences(ds, NESTED)


def main():
    for name, syntax in [("implicit", ImplicitVRLittleEndian), ("explicit", ExplicitVRLittleEndian),
                         ("big_endian", ExplicitVRBigEndian), ("deflated", DeflatedExplicitVRLittleEndian),
                         ("rle", RLELossless)]:
        dw.save_as_syntax(loop(), os.path.join(CORPUS, f"seed_{name}.dcm"), syntax)
    dw.save_as_syntax(loop(colour=True), os.path.join(CORPUS, "seed_rle_colour.dcm"), RLELossless)
    loop(jpeg=True).save_as(os.path.join(CORPUS, "seed_jpeg_nested.dcm"), write_like_original=False)
    small = dw.us_dataset([np.zeros((SIZE, SIZE), np.uint8)])
    dw.write_raw(os.path.join(CORPUS, "found_deflated_nesting_too_deep.dcm"), small.file_meta,
                 dw.dataset_bytes(small) + dw.nested_sequence_bytes(TOO_DEEP), deflate=True)
    dw.write_raw(os.path.join(CORPUS, "found_deflated_zeros.dcm"), small.file_meta, bytes(ZEROS), deflate=True)
    write_retyped_segmentations()


def retyped(ds, keyword, vr):
    """The file's bytes with the element's value representation replaced,
    its value's bytes unchanged (pydicom would validate them against it)."""
    buffer = io.BytesIO()
    ds.save_as(buffer, write_like_original=False)
    data = buffer.getvalue()
    tag = Tag(keyword)
    header = struct.pack("<HH", tag.group, tag.element) + b"CS"
    at = data.index(header)
    (length,) = struct.unpack_from("<H", data, at + 6)
    # These carry a four-byte length after two reserved bytes.
    long_form = vr in ("UC", "UR", "UT")
    new = header[:4] + vr.encode() + (struct.pack("<HI", 0, length) if long_form else struct.pack("<H", length))
    return data[:at] + new + data[at + 8:]


def write_retyped_segmentations():
    fractions = [(m * 200).astype(np.uint8) for m in fuzz_seeds.masks(2)]
    binary = fuzz_seeds.masks(1)

    def seg(fractional):
        if fractional:
            return seg_writer.seg_dataset(fuzz_seeds.source(3), fuzz_seeds.SEGMENTS,
                                          [(1, k + 1, fractions[k]) for k in range(3)], fractional=True)
        return seg_writer.seg_dataset(fuzz_seeds.source(1), fuzz_seeds.SEGMENTS[:2],
                                      [(1, None, binary[0]), (2, None, binary[1])])

    for vr in STRING_VRS:
        for keyword, kinds in (("SegmentationType", ("fractional", "binary")),
                               ("SegmentationFractionalType", ("fractional",))):
            for kind in kinds:
                ds = seg(kind == "fractional")
                found = keyword == "SegmentationType" and kind == "fractional" and vr in FOUND_VRS
                name = (f"found_fractional_type_as_{vr.lower()}.dcm" if found
                        else f"retyped_{keyword}_{vr.lower()}_{kind}.dcm")
                with open(os.path.join(SEG_CORPUS, name), "wb") as out:
                    out.write(retyped(ds, keyword, vr))


if __name__ == "__main__":
    main()
