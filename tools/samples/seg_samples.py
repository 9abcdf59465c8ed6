"""The committed DICOM segmentations: one of the cine loop (cine/loop.dcm,
traced from its label maps cine/labels/NNN.png) and, with a single-frame
ultrasound image of the first sample's view, one of that frame. Both are
binary and stored deflated (a mask compresses well); their segments are
named so that each way the tool maps a segment is shown: by the structure's
name, by a short name, and by the Segmented Property Type code alone.
"""
import glob
import os

import cv2
import pydicom
from pydicom.uid import DeflatedExplicitVRLittleEndian

import dicom_writer
import seg_writer
import view

# (segment number, label, code) and the label map's label each stands for.
SEGMENTS = [
    (1, "Basal interventricular septum", ("589001", "SCT", "Interventricular septum")),
    (2, "LVOT", ("13418002", "SCT", "Left ventricle outflow tract")),
    (3, "Aortic root wall", ("81128002", "SCT", "Sinus of Valsalva")),  # found by its code
]
SEGMENT_OF_LABEL = {1: 1, 3: 2, 4: 3}
FRAME_LABELS = (1, 3, 4)
FRAME_JPEG_QUALITY = 75


def _write(path, source, frames):
    ds = seg_writer.seg_dataset(source, SEGMENTS, frames, colours=seg_writer.structure_colours(SEGMENT_OF_LABEL))
    ds.file_meta.TransferSyntaxUID = DeflatedExplicitVRLittleEndian
    ds.save_as(path, write_like_original=False)


def write_samples(out):
    loop = pydicom.dcmread(os.path.join(out, "cine", "loop.dcm"), stop_before_pixels=True)
    maps = [cv2.imread(p, cv2.IMREAD_UNCHANGED) for p in sorted(glob.glob(os.path.join(out, "cine", "labels", "*.png")))]
    _write(os.path.join(out, "cine", "loop.seg.dcm"), loop,
           seg_writer.label_map_frames(maps, SEGMENT_OF_LABEL, list(range(1, len(maps) + 1))))

    folder = os.path.join(out, "dicom")
    os.makedirs(folder, exist_ok=True)
    frame = view.render(0, 0)
    height, width = frame.shape[:2]
    image = dicom_writer.us_dataset([frame], jpeg=True, jpeg_quality=FRAME_JPEG_QUALITY,
                                    regions=[dicom_writer.region(0, 0, width - 1, height - 1, view.PIXEL_SPACING)])
    image.save_as(os.path.join(folder, "frame.dcm"), write_like_original=False)
    _write(os.path.join(folder, "frame.seg.dcm"), image,
           seg_writer.label_map_frames([view.label_map(FRAME_LABELS, 0)], SEGMENT_OF_LABEL))
