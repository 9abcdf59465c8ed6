"""Every DICOM file the project commits as a sample, and what its sample
writers make, is valid DICOM as dicom3tools' dciodvfy judges it: no error
(its warnings are allowed). dciodvfy cannot read a deflated data set, so
those are converted with DCMTK's dcmconv first."""
import os
import subprocess
import sys

import numpy as np
import pydicom
import pytest
from pydicom.uid import DeflatedExplicitVRLittleEndian

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import dicom_writer as dw  # noqa: E402
import seg_writer as sw  # noqa: E402

SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")


def committed():
    return sorted(os.path.relpath(os.path.join(d, f), SAMPLES)
                  for d, _, files in os.walk(SAMPLES) for f in files if f.endswith(".dcm"))


def errors(path, tmp_path):
    if pydicom.dcmread(path, stop_before_pixels=True).file_meta.TransferSyntaxUID == DeflatedExplicitVRLittleEndian:
        plain = tmp_path / "inflated.dcm"
        subprocess.run(["dcmconv", "--write-xfer-little", str(path), str(plain)], check=True, timeout=60)
        path = plain
    p = subprocess.run(["dciodvfy", str(path)], capture_output=True, text=True, timeout=120)
    return [line for line in (p.stdout + p.stderr).splitlines() if line.startswith("Error")]


def test_the_samples_hold_every_kind():
    """The walk below finds the loops, segmentations, captures, report and presentation state."""
    names = committed()
    for expected in ("cine/loop.dcm", "cine/loop.seg.dcm", "cine/loop.sr.dcm", "cine/loop.ps.dcm",
                     "dicom/frame.dcm", "dicom/frame.seg.dcm", "apical/cine/loop.dcm", "apical/cine/loop.seg.dcm",
                     "apical/pw/a5c_pw_1.dcm"):
        assert expected in names


@pytest.mark.parametrize("name", committed())
def test_committed_dicom_files_are_valid(name, tmp_path):
    assert errors(os.path.join(SAMPLES, name), tmp_path) == []


def colour_frames():
    rng = np.random.default_rng(3)
    return [rng.integers(0, 255, (48, 64, 3), dtype=np.uint8) for _ in range(2)]


def fractional_seg(path):
    source = dw.us_dataset(colour_frames(), regions=[dw.region(0, 0, 63, 47, 0.03)])
    mask = np.zeros((48, 64), np.uint8)
    mask[10:30, 20:40] = 200
    sw.write_seg(path, source, [(1, "LVOT", ("13418002", "SCT", "Left ventricle outflow tract"))],
                 [(1, 1, mask), (1, 2, mask)], fractional=True)


# The writers' other shapes, those no committed sample shows.
WRITTEN = {
    "RGB multi-frame": lambda p: dw.write_us_dicom(p, colour_frames(), frame_time_ms=40,
                                                   regions=[dw.region(0, 0, 63, 47, 0.03)]),
    "YBR JPEG single frame": lambda p: dw.write_us_dicom(p, colour_frames()[:1], jpeg=True),
    "fractional segmentation of a multi-frame image": fractional_seg,
}


@pytest.mark.parametrize("kind", sorted(WRITTEN))
def test_written_dicom_files_are_valid(kind, tmp_path):
    path = tmp_path / "written.dcm"
    WRITTEN[kind](path)
    assert errors(path, tmp_path) == []
