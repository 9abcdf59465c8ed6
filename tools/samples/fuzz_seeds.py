#!/usr/bin/python3
"""Writes the DICOM fuzz targets' new seeds: small JPEG-LS and JPEG 2000
images into tests/gate/dicom_corpus, and small segmentations into
tests/gate/dicom_seg_corpus, all of a 16x12 source image whose SOP
Instance UID the segmentation target knows.

usage: fuzz_seeds.py REPOSITORY_ROOT
"""
import os
import sys
import tempfile

import numpy as np
from pydicom.dataset import Dataset
from pydicom.uid import DeflatedExplicitVRLittleEndian

import codec_twins
import dicom_writer
import seg_writer

SOURCE_UID = "1.2.826.0.1.3680043.8.498.7001"  # as tests/gate/fuzz_dicom_seg.cpp expects
ROWS, COLUMNS = 12, 16
SEGMENTS = [(1, "LVOT", ("13418002", "SCT", "Left ventricle outflow tract")),
            (2, "Interventricular septum", None),
            (3, "Pericardium", None)]  # maps to no structure


def masks(seed):
    rng = np.random.default_rng(seed)
    return [rng.integers(0, 2, (ROWS, COLUMNS), dtype=np.uint8) for _ in range(3)]


def source(frames):
    ds = Dataset()
    ds.SOPClassUID = dicom_writer.UltrasoundMultiFrameImageStorage if frames > 1 else dicom_writer.UltrasoundImageStorage
    ds.SOPInstanceUID, ds.SeriesInstanceUID = SOURCE_UID, SOURCE_UID + ".1"
    return ds


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    images = os.path.join(root, "tests", "gate", "dicom_corpus")
    segs = os.path.join(root, "tests", "gate", "dicom_seg_corpus")
    os.makedirs(segs, exist_ok=True)

    rng = np.random.default_rng(7)
    grey = [rng.integers(0, 256, (ROWS, COLUMNS), dtype=np.uint8) for _ in range(2)]
    colour = [rng.integers(0, 256, (ROWS, COLUMNS, 3), dtype=np.uint8) for _ in range(2)]
    region = [dicom_writer.region(0, 0, COLUMNS - 1, ROWS - 1, 0.04)]
    for name, frames in (("grey", grey), ("rgb", colour)):
        codec_twins.write_jpeg2000(os.path.join(images, f"j2k_{name}.dcm"), frames, regions=region,
                                   frame_time_ms=40)
        codec_twins.write_jpeg2000(os.path.join(images, f"j2k_lossy_{name}.dcm"), frames, lossy=True,
                                   regions=region, frame_time_ms=40)
        with tempfile.TemporaryDirectory() as folder:
            plain = os.path.join(folder, "plain.dcm")
            dicom_writer.write_us_dicom(plain, frames, regions=region, frame_time_ms=40)
            codec_twins.write_jpeg_ls(plain, os.path.join(images, f"jpeg_ls_{name}.dcm"))
    spaced = dicom_writer.us_dataset(grey[:1])
    spaced.PixelSpacing = [0.4, 0.4]
    spaced.ImagerPixelSpacing = [0.3, 0.3]
    spaced.save_as(os.path.join(images, "pixel_spacing.dcm"), write_like_original=False)

    loop = masks(1)
    # Stored segment by segment, the source frames out of order.
    frames = [(s, k, m) for s in (1, 2, 3) for k, m in ((3, loop[2]), (1, loop[0]), (2, loop[1]))]
    seg_writer.write_seg(os.path.join(segs, "binary_loop.dcm"), source(3), SEGMENTS, frames)
    fractions = [(m * 200).astype(np.uint8) for m in masks(2)]
    seg_writer.write_seg(os.path.join(segs, "fractional_loop.dcm"), source(3), SEGMENTS,
                         [(1, k + 1, fractions[k]) for k in range(3)], fractional=True)
    single = seg_writer.seg_dataset(source(1), SEGMENTS[:2], [(1, None, loop[0]), (2, None, loop[1])])
    single.save_as(os.path.join(segs, "binary_single.dcm"), write_like_original=False)
    single.file_meta.TransferSyntaxUID = DeflatedExplicitVRLittleEndian
    single.save_as(os.path.join(segs, "deflated_single.dcm"), write_like_original=False)


if __name__ == "__main__":
    main()
