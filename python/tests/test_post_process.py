"""post_process against the library called directly, its results and its input checks."""

import ctypes
import json
import math
import os
import pathlib
import re

import numpy as np
import pytest

import orbelin
from orbelin import ANTERIOR_MITRAL_LEAFLET as AML
from orbelin import AORTIC_SINUS_OUTER_WALL as AORTIC_WALL
from orbelin import BASAL_ANTERIOR_SEPTUM as ANT_SEPTUM
from orbelin import BASAL_INTERVENTRICULAR_SEPTUM as IVS
from orbelin import INTERATRIAL_SEPTUM as IAS
from orbelin import LV_OUTFLOW_TRACT as LVOT
from orbelin import MITRAL_VALVE as MV
from orbelin._frames import frame_pixels


def corners(x0, y0, x1, y1):
    return [[x0, y0], [x1, y0], [x1, y1], [x0, y1]]


FRAME = np.full((320, 320, 3), 40, np.uint8)
FRAME[100:200, 60:260] = 180  # some texture for the image scores
SPACING = 0.05

TILTED_WALL = [[150, 240], [250, 290], [240, 310], [140, 260]]
CROSSING_SEPTUM = [[60, 40], [100, 60], [95, 70], [55, 50]]
STEEP_SEPTUM = [[60, 40], [80, 30], [140, 150], [120, 160]]
LEAFLET = corners(200, 20, 240, 60)
VALVE = corners(250, 100, 290, 140)

CASES = {
    "method A by the tract": {IVS: corners(20, 20, 60, 80), LVOT: corners(100, 200, 140, 260),
                              AORTIC_WALL: corners(150, 270, 230, 300)},
    "method A by the wall": {IVS: CROSSING_SEPTUM, AML: LEAFLET, AORTIC_WALL: TILTED_WALL, MV: VALVE},
    "method B by the wall": {AML: LEAFLET, AORTIC_WALL: TILTED_WALL, ANT_SEPTUM: STEEP_SEPTUM},
    "position left to the caller": {IVS: CROSSING_SEPTUM, AML: LEAFLET,
                                    AORTIC_WALL: corners(150, 250, 230, 300), MV: VALVE},
    "refused set": {IVS: CROSSING_SEPTUM, AML: LEAFLET},
    "tract leaves the frame": {LVOT: [[0, -7], [1, -7], [1, -2], [0, -2]],
                               AORTIC_WALL: corners(150, 270, 230, 300), ANT_SEPTUM: corners(20, -100, 60, -50)},
    "no structures": {},
    "empty outline": {IVS: corners(20, 20, 60, 80), LVOT: [], AORTIC_WALL: corners(150, 270, 230, 300)},
}


# The library declared here independently of the package, so that a layout
# or argument mistake in the package shows as a difference.
class Record(ctypes.Structure):
    _fields_ = [("label", ctypes.c_int32), ("aux", ctypes.c_uint8 * 28), ("pointCount", ctypes.c_int32)]


class Placement(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("score", ctypes.c_float)]


def direct_call(frame, structures, spacing):
    library = ctypes.CDLL(os.environ["ORBELIN_LIBRARY"])
    function = library.OrbelinPostProcess
    function.restype = ctypes.c_bool
    pixels = np.ascontiguousarray(frame)
    records = (Record * max(len(structures), 1))()
    flat = []
    for record, (label, points) in zip(records, structures.items()):
        record.label = label
        record.pointCount = len(points)
        flat.extend(value for point in points for value in point)
    points = (ctypes.c_int32 * max(len(flat), 1))(*flat)
    placement = Placement(-7777, -8888, -9.5)
    height, width, channels = pixels.shape
    served = function(ctypes.c_void_p(pixels.ctypes.data), ctypes.c_uint32(channels), ctypes.c_int32(width),
                      ctypes.c_int32(height), ctypes.c_double(spacing), ctypes.c_int32(len(structures)),
                      records, points, ctypes.byref(placement))
    written = (placement.x, placement.y) != (-7777, -8888)
    scored = placement.score != ctypes.c_float(-9.5).value
    return (served, placement.x if written else None, placement.y if written else None,
            float32_bits(placement.score) if scored else None)


def float32_bits(value):
    return np.float32(value).tobytes()


def summary(result):
    """The library's answer, the score by its float32 bits."""
    return result.accepted, result.x, result.y, None if result.score is None else float32_bits(result.score)


@pytest.mark.parametrize("name", CASES)
def test_matches_a_direct_call(name):
    structures = CASES[name]
    assert summary(orbelin.post_process(FRAME, structures, SPACING)) == direct_call(FRAME, structures, SPACING)


SAMPLES = pathlib.Path(os.environ["ORBELIN_SAMPLES"])


@pytest.mark.parametrize("name", [p.stem for p in sorted(SAMPLES.glob("*.json"))])
def test_the_samples_match_a_direct_call(name):
    # post_process's one call goes through the assessment companion; its gate
    # is the exported function's, to the bit.
    cv2 = pytest.importorskip("cv2")
    doc = json.loads((SAMPLES / f"{name}.json").read_text())
    frame = cv2.imread(str(SAMPLES / f"{name}.png"), cv2.IMREAD_COLOR)
    structures = {s["label"]: s["points"] for s in doc["structures"]}
    for spacing in (doc["pixel_spacing"], 0.025):
        assert summary(orbelin.post_process(frame, structures, spacing)) == direct_call(frame, structures, spacing)


@pytest.mark.parametrize("opencv", [True, False], ids=["OpenCV", "numpy"])
def test_grey_and_bgra_frames_match_a_direct_call(opencv):
    structures = CASES["method A by the wall"]
    bgra = np.dstack([FRAME, np.full(FRAME.shape[:2], 255, np.uint8)])
    # Grey frames of two sizes in turn (the widened frame's buffer is reused
    # only for its own size), one of them a slice that is not contiguous.
    grey = FRAME[:, :, 1].copy()
    grey[150:160, 200:210] = 90  # a grey frame whose channels differ in the source
    small = grey[::2, 20:180]
    previous = orbelin.use_opencv(opencv)
    try:
        for frame in (grey, bgra, small, grey):
            expected_pixels = np.repeat(frame[:, :, None], 3, axis=2) if frame.ndim == 2 else frame
            # The pixels handed over, as the library may read only some channels.
            assert np.array_equal(frame_pixels(frame), expected_pixels)
            result = orbelin.post_process(frame, structures, SPACING)
            assert summary(result) == direct_call(expected_pixels, structures, SPACING)
        assert orbelin.post_process(grey, structures, SPACING).placed
    finally:
        orbelin.use_opencv(previous)


def test_non_contiguous_frame_is_read_as_its_contiguous_copy():
    flipped = FRAME[::-1, ::-1]
    structures = CASES["method A by the wall"]
    assert summary(orbelin.post_process(flipped, structures, SPACING)) == \
        summary(orbelin.post_process(flipped.copy(), structures, SPACING))


def test_result_fields_by_outcome():
    placed = orbelin.post_process(FRAME, CASES["method A by the wall"], SPACING)
    assert placed.accepted and placed.placed
    assert 0.0 <= placed.score <= 1.07
    # As orbelin-gate prints them: the float32 score shortest, millimetres to a hundredth.
    assert repr(placed.score) == str(np.float32(placed.score))
    assert placed.physical_position_mm == (round(placed.x * SPACING * 10, 2), round(placed.y * SPACING * 10, 2))
    assert placed.pixel_spacing_cm == SPACING

    left = orbelin.post_process(FRAME, CASES["position left to the caller"], SPACING)
    assert left.accepted and not left.placed
    assert (left.x, left.y, left.physical_position_mm) == (None, None, None)
    assert left.score is not None

    failed = orbelin.post_process(FRAME, CASES["tract leaves the frame"], SPACING)
    assert not failed.accepted and not failed.placed
    assert (failed.x, failed.y, failed.score, failed.physical_position_mm) == (2, -1, None, None)

    refused = orbelin.post_process(FRAME, CASES["refused set"], SPACING)
    assert summary(refused) + (refused.placed, refused.physical_position_mm, refused.outcome) == \
        (False, None, None, None, False, None, "refused")


def test_records_follow_the_order_given():
    # Only IVS, AML, IAS in this order are a refused set; reordered they are served.
    outline = corners(20, 20, 60, 80)
    in_order = {IVS: outline, AML: LEAFLET, IAS: VALVE}
    reordered = {IAS: VALVE, AML: LEAFLET, IVS: outline}
    assert not orbelin.post_process(FRAME, in_order, SPACING).accepted
    assert orbelin.post_process(FRAME, reordered, SPACING).accepted
    assert not orbelin.post_process(FRAME, list(in_order.items()), SPACING).accepted


def test_label_map_gives_the_outlines_of_its_regions():
    label_map = np.zeros(FRAME.shape[:2], np.uint8)
    boxes = {IVS: (20, 20, 60, 80), LVOT: (100, 200, 140, 260), AORTIC_WALL: (150, 270, 230, 300)}
    for label, (x0, y0, x1, y1) in boxes.items():
        label_map[y0:y1 + 1, x0:x1 + 1] = label
    from_map = orbelin.post_process(FRAME, label_map, SPACING)
    assert from_map.placed
    outlines = orbelin.outlines_from_label_map(label_map)
    assert list(outlines) == [1, 3, 4]
    assert summary(from_map) == direct_call(FRAME, {k: v.tolist() for k, v in outlines.items()}, SPACING)


BAD_INPUTS = [
    # (what, frame, structures, spacing, exception)
    ("float frame", FRAME.astype(np.float32), {}, SPACING, TypeError),
    ("two channels", FRAME[:, :, :2], {}, SPACING, ValueError),
    ("five channels", np.zeros((4, 4, 5), np.uint8), {}, SPACING, ValueError),
    ("1-D frame", np.zeros(16, np.uint8), {}, SPACING, ValueError),
    ("4-D frame", np.zeros((1, 4, 4, 3), np.uint8), {}, SPACING, ValueError),
    ("no rows", np.zeros((0, 4, 3), np.uint8), {}, SPACING, ValueError),
    ("frame of objects", [[object()]], {}, SPACING, TypeError),
    ("float points", FRAME, {1: [[1.5, 2.0]]}, SPACING, TypeError),
    ("three coordinates", FRAME, {1: [[1, 2, 3]]}, SPACING, ValueError),
    ("flat points", FRAME, {1: [1, 2, 3, 4]}, SPACING, ValueError),
    ("ragged points", FRAME, {1: [[1, 2], [3]]}, SPACING, ValueError),
    ("point past 32 bits", FRAME, {1: [[2 ** 31, 0]]}, SPACING, ValueError),
    ("text label", FRAME, {"septum": [[1, 2]]}, SPACING, TypeError),
    ("fractional label", FRAME, {1.5: [[1, 2]]}, SPACING, TypeError),
    ("boolean label", FRAME, {True: [[1, 2]]}, SPACING, TypeError),
    ("label past 32 bits", FRAME, {2 ** 40: [[1, 2]]}, SPACING, ValueError),
    ("structures a number", FRAME, 42, SPACING, TypeError),
    ("pairs of three", FRAME, [(1, [[1, 2]], "x")], SPACING, TypeError),
    ("label map of another size", FRAME, np.zeros((10, 10), np.uint8), SPACING, ValueError),
    ("label map of floats", FRAME, np.zeros(FRAME.shape[:2], np.float32), SPACING, TypeError),
    ("label map in colour", FRAME, np.zeros(FRAME.shape, np.uint8), SPACING, ValueError),
    ("zero spacing", FRAME, {}, 0.0, ValueError),
    ("negative spacing", FRAME, {}, -0.1, ValueError),
    ("NaN spacing", FRAME, {}, math.nan, ValueError),
    ("infinite spacing", FRAME, {}, math.inf, ValueError),
    ("text spacing", FRAME, {}, "0.05", TypeError),
    ("boolean spacing", FRAME, {}, True, TypeError),
]


@pytest.mark.parametrize("what, frame, structures, spacing, error", BAD_INPUTS, ids=[c[0] for c in BAD_INPUTS])
def test_bad_input_raises(what, frame, structures, spacing, error):
    with pytest.raises(error):
        orbelin.post_process(frame, structures, spacing)


def test_numpy_scalars_are_accepted():
    structures = {np.int64(label): np.asarray(points, np.int16) for label, points in CASES["method A by the wall"].items()}
    assert summary(orbelin.post_process(FRAME, structures, np.float32(SPACING))) == \
        summary(orbelin.post_process(FRAME, CASES["method A by the wall"], float(np.float32(SPACING))))


def test_label_constants_are_the_headers():
    header = pathlib.Path(__file__).resolve().parents[2] / "include" / "orbelin.h"
    labels = dict(re.findall(r"ORBELIN_LABEL_(\w+) = (\d+)", header.read_text()))
    assert len(labels) == 9
    assert {name: getattr(orbelin, name) for name in labels} == {n: int(v) for n, v in labels.items()}


def test_opencv_s_contour_layout_is_taken_as_its_points():
    """cv2.findContours gives each contour as Nx1x2: the same outline."""
    flat = CASES["method A by the tract"]
    contours = {label: np.asarray(points, np.int32).reshape(-1, 1, 2) for label, points in flat.items()}
    assert summary(orbelin.post_process(FRAME, contours, SPACING)) == summary(orbelin.post_process(FRAME, flat, SPACING))
    for shape in [(4, 2, 1), (4, 1, 3), (1, 4, 2)]:
        with pytest.raises(ValueError, match="Nx2 or Nx1x2"):
            orbelin.post_process(FRAME, {LVOT: np.zeros(shape, np.int32)}, SPACING)


def test_the_package_names_its_version_and_its_public_names():
    assert orbelin.__version__ == os.environ["ORBELIN_VERSION"]
    namespace = {}
    exec("from orbelin import *", namespace)
    assert sorted(k for k in namespace if k != "__builtins__") == sorted(orbelin.__all__)
    assert {"post_process", "result_json", "Result", "LV_OUTFLOW_TRACT"} <= set(orbelin.__all__)
