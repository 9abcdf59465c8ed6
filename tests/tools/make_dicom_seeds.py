"""Writes the DICOM fuzz target's hand-made seeds into dicom_corpus/: a small
loop in every transfer syntax the tool reads (implicit and explicit VR, big
endian, deflated, JPEG baseline and RLE, the encapsulated ones), sequences
nested inside one another, and the hostile files the reader's limits refuse
(nesting thousands deep and zeros, both deflated). Run it again after
changing dicom_writer.py:

    /usr/bin/python3 tests/tools/make_dicom_seeds.py
"""
import os
import sys

import numpy as np
from pydicom.uid import (DeflatedExplicitVRLittleEndian, ExplicitVRBigEndian, ExplicitVRLittleEndian,
                         ImplicitVRLittleEndian, RLELossless)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import dicom_writer as dw  # noqa: E402

CORPUS = os.path.join(HERE, "dicom_corpus")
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


if __name__ == "__main__":
    main()
