"""The committed loop and its segmentation, and copies of the segmentation
that the archive takes for new ones (shared with bench/archive_soak.py)."""

import os
import pathlib

import pydicom
from pydicom.uid import generate_uid

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = pathlib.Path(os.environ.get("ORBELIN_SAMPLES", ROOT / "samples"))
LOOP = SAMPLES / "cine" / "loop.dcm"
LOOP_SEG = SAMPLES / "cine" / "loop.seg.dcm"
FRAME = SAMPLES / "dicom" / "frame.dcm"
FRAME_SEG = SAMPLES / "dicom" / "frame.seg.dcm"


def seg_copy(folder, name, change=None):
    """The committed segmentation under a new SOP Instance UID (and series),
    changed by `change(dataset)` if given, written by pydicom."""
    ds = pydicom.dcmread(LOOP_SEG)
    ds.SOPInstanceUID = generate_uid()
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.SeriesInstanceUID = generate_uid()
    if change:
        change(ds)
    out = pathlib.Path(folder) / name
    ds.save_as(out, write_like_original=False)
    return out


def replace_uid(ds, old, new):
    """Every Referenced SOP Instance UID `old` in the data set, at any depth, made `new`."""
    for element in ds.iterall():
        if element.keyword == "ReferencedSOPInstanceUID" and element.value == old:
            element.value = new



def fresh_loop(folder):
    """A copy of the committed loop under new study, series and instance
    UIDs, a study of its own in an archive other tests share, and a maker of
    copies of its segmentation (new UIDs each) that refer to that copy:
    returns the copy's path and `segmentation(name)`, which writes one and
    returns its path."""
    folder = pathlib.Path(folder)
    loop = pydicom.dcmread(LOOP)
    old = loop.SOPInstanceUID
    loop.StudyInstanceUID, loop.SeriesInstanceUID, loop.SOPInstanceUID = generate_uid(), generate_uid(), generate_uid()
    loop.file_meta.MediaStorageSOPInstanceUID = loop.SOPInstanceUID
    loop_path = folder / "fresh_loop.dcm"
    loop.save_as(loop_path, write_like_original=False)

    def refer_to_the_copy(seg):
        seg.StudyInstanceUID = loop.StudyInstanceUID
        replace_uid(seg, old, loop.SOPInstanceUID)
        seg.ReferencedSeriesSequence[0].SeriesInstanceUID = loop.SeriesInstanceUID

    return loop_path, lambda name: seg_copy(folder, name, refer_to_the_copy)
