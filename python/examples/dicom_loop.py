"""The gate over a DICOM cine loop: the frames and the pixel size read with
pydicom, each frame placed through the binding with its label map.

usage: dicom_loop.py LOOP.dcm LABELS_FOLDER   (label maps 001.png, 002.png, ...)
"""
import sys
from pathlib import Path

import cv2
import pydicom

import orbelin

TISSUE_2D = (1, 1)  # RegionSpatialFormat: 2-D image; RegionDataType: tissue
CENTIMETRES = 3     # PhysicalUnitsXDirection and YDirection code


def pixel_spacing(ds):
    """Centimetres per pixel from the loop's 2-D tissue region."""
    for region in ds.get("SequenceOfUltrasoundRegions", []):
        if ((region.RegionSpatialFormat, region.RegionDataType) == TISSUE_2D
                and region.PhysicalUnitsXDirection == region.PhysicalUnitsYDirection == CENTIMETRES):
            if abs(region.PhysicalDeltaX - region.PhysicalDeltaY) > 1e-3 * region.PhysicalDeltaX:
                raise ValueError("the pixels are not square")
            return region.PhysicalDeltaX
    raise ValueError("no 2-D tissue region calibrated in cm")


def place_loop(loop, labels_folder):
    """(frame number, time in ms, label map, orbelin.Result) for every frame."""
    ds = pydicom.dcmread(loop)
    spacing = pixel_spacing(ds)
    frame_time = float(ds.get("FrameTime", 0.0))
    # The imaging sector is searched for in the first frame and held while
    # the later frames fit it, as orbelin-gate --cine holds it.
    recording = orbelin.Recording()
    # A grey loop decodes to frames x rows x columns; a colour one to RGB,
    # which the library takes as BGR: frame[..., ::-1].
    for number, frame in enumerate(ds.pixel_array, 1):
        labels_path = str(Path(labels_folder) / f"{number:03d}.png")
        labels = cv2.imread(labels_path, cv2.IMREAD_UNCHANGED)
        result = recording.post_process(frame, labels, pixel_spacing=spacing)
        yield number, (number - 1) * frame_time, labels_path, result


if __name__ == "__main__":
    for number, time_ms, labels_path, result in place_loop(sys.argv[1], sys.argv[2]):
        # One line per frame, as orbelin-gate --cine prints it.
        print(orbelin.result_json(result, pixel_spacing_source="ultrasound region", frame=number, time_ms=time_ms,
                                  structures=labels_path))
