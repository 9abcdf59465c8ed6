"""Python access to orbelin's Doppler sample-gate placement.

    import numpy as np
    import orbelin

    structures = {orbelin.BASAL_INTERVENTRICULAR_SEPTUM: septum,
                  orbelin.LV_OUTFLOW_TRACT: tract, orbelin.AORTIC_SINUS_OUTER_WALL: wall}
    result = orbelin.post_process(frame, structures, pixel_spacing=0.031)  # cm per pixel
    if result.placed:
        print(result.x, result.y, result.score, result.physical_position_mm)

post_process() hands one frame and its outlined structures to the library's
OrbelinPostProcess (see orbelin.h) and returns a Result. The library is found
through the environment variable ORBELIN_LIBRARY, else beside this package
(a wheel), else where cmake --install put it, else by the dynamic loader (see
load_library). The call releases the GIL, so threads place gates in parallel.
"""

import ctypes
import math
import numbers
from collections.abc import Mapping
from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np

from ._native import GatePlacement, OutlinePoint, SegmentRecord, load_library
from ._outline import outlines_from_label_map

# Structure label ids, as in orbelin.h.
BASAL_INTERVENTRICULAR_SEPTUM = 1
ANTERIOR_MITRAL_LEAFLET = 2
LV_OUTFLOW_TRACT = 3
AORTIC_SINUS_OUTER_WALL = 4
INTERATRIAL_SEPTUM = 5
BASAL_ANTERIOR_SEPTUM = 6
BASAL_LV_ANTERIOR_WALL = 7
LA_ANTERIOR_WALL = 8
MITRAL_VALVE = 9

_MILLIMETRES_PER_CENTIMETRE = 10.0

__all__ = [
    "ANTERIOR_MITRAL_LEAFLET",
    "AORTIC_SINUS_OUTER_WALL",
    "BASAL_ANTERIOR_SEPTUM",
    "BASAL_INTERVENTRICULAR_SEPTUM",
    "BASAL_LV_ANTERIOR_WALL",
    "INTERATRIAL_SEPTUM",
    "LA_ANTERIOR_WALL",
    "LV_OUTFLOW_TRACT",
    "MITRAL_VALVE",
    "GatePlacement",
    "OutlinePoint",
    "Result",
    "SegmentRecord",
    "load_library",
    "outlines_from_label_map",
    "post_process",
]

_INT32 = np.iinfo(np.int32)
_GREY_AS_BGR = 3
_FRAME_CHANNELS = (3, 4)
# Written into the result record before the call: the library writes x and y
# only when it places a gate and the score only when it scores one, so what
# still holds these values was not written. The score's is a NaN no
# arithmetic produces, compared by its bytes.
_UNWRITTEN_POSITION = _INT32.min
_UNWRITTEN_SCORE = bytes.fromhex("efbead7f")


@dataclass(frozen=True)
class Result:
    """What one call returned.

    accepted: the library served the call (OrbelinPostProcess returned true).
    placed: accepted and a gate position was written.
    x, y: the gate's column and row, or None when none was written. A call
        that fails after placing (for example an outline leaving the frame)
        still carries the unscored position, with accepted False.
    score: the confidence of the placement (0 to about 1.07), or None when the
        library wrote none. A served call can score without writing a
        position: the position is then left to the caller.
    physical_position_mm: (x, y) in millimetres from the frame's top-left
        corner (x and y times pixel_spacing, which is in centimetres), when
        placed; else None.
    """

    accepted: bool
    placed: bool
    x: Optional[int]
    y: Optional[int]
    score: Optional[float]
    physical_position_mm: Optional[Tuple[float, float]]


def _frame_pixels(frame):
    frame = np.asarray(frame)
    if frame.dtype != np.uint8:
        raise TypeError(f"frame must be uint8, got dtype {frame.dtype}")
    if frame.ndim == 2:
        frame = np.repeat(frame[:, :, np.newaxis], _GREY_AS_BGR, axis=2)
    elif frame.ndim != 3 or frame.shape[2] not in _FRAME_CHANNELS:
        raise ValueError(
            f"frame must be HxW grey, HxWx3 BGR or HxWx4 BGRA, got shape {frame.shape}")
    height, width = frame.shape[:2]
    if not (0 < height <= _INT32.max and 0 < width <= _INT32.max):
        raise ValueError(f"frame must have at least one row and column, got shape {frame.shape}")
    return np.ascontiguousarray(frame)


def _outline_points(label, points):
    points = np.asarray(points)
    if points.size == 0:
        # An empty list reads as float64; no points have no type to check.
        return np.empty((0, 2), np.int32)
    if points.ndim != 2 or points.shape[1] != 2:
        raise ValueError(f"outline of label {label} must be Nx2 (x, y) points, got shape {points.shape}")
    if not np.issubdtype(points.dtype, np.integer):
        raise TypeError(
            f"outline of label {label} must hold integer pixel positions, got dtype {points.dtype}; "
            "round the points first")
    if points.size and (points.min() < _INT32.min or points.max() > _INT32.max):
        raise ValueError(f"outline of label {label} has a point outside the 32-bit range")
    return points.astype(np.int32)


def _label_id(label):
    if isinstance(label, (bool, np.bool_)) or not isinstance(label, numbers.Integral):
        raise TypeError(f"structure labels are integers, got {label!r}")
    if not _INT32.min <= label <= _INT32.max:
        raise ValueError(f"structure label {label} is outside the 32-bit range")
    return int(label)


def _structure_list(structures, frame_shape):
    if isinstance(structures, np.ndarray):
        if structures.ndim == 2 and structures.shape != frame_shape:
            raise ValueError(
                f"label map is {structures.shape} but the frame is {frame_shape}")
        return list(outlines_from_label_map(structures).items())
    if isinstance(structures, Mapping):
        pairs = list(structures.items())
    else:
        try:
            pairs = [tuple(pair) for pair in structures]
        except TypeError:
            pairs = None
        if pairs is None or any(len(pair) != 2 for pair in pairs):
            raise TypeError(
                "structures must be a label map, a dict label -> Nx2 points "
                "or a sequence of (label, points) pairs")
    return [(_label_id(label), _outline_points(label, points)) for label, points in pairs]


def _spacing(pixel_spacing):
    if isinstance(pixel_spacing, (bool, np.bool_)) or not isinstance(pixel_spacing, numbers.Real):
        raise TypeError(f"pixel_spacing must be a number, got {pixel_spacing!r}")
    spacing = float(pixel_spacing)
    if not (math.isfinite(spacing) and spacing > 0.0):
        raise ValueError(
            f"pixel_spacing must be a finite, positive number of centimetres per pixel, got {pixel_spacing!r}")
    return spacing


def post_process(frame, structures, pixel_spacing):
    """Place and score the Doppler sample gate for one frame.

    frame: numpy uint8 array, HxW grey (passed on as BGR, each grey value in
        all three channels, as a host converts it), HxWx3 BGR or HxWx4 BGRA.
    structures: either a dict label id -> Nx2 integer array of (x, y) outline
        points (dict order is the record order; a sequence of (label, points)
        pairs also works and may repeat a label), or a 2-D uint8 label map of
        the frame's size, whose labels become outlines through
        outlines_from_label_map, in ascending label order.
    pixel_spacing: centimetres per pixel, finite and > 0 (a 15 cm deep view
        over 480 rows is about 0.031). The gate lies 0.8 cm from its reference
        line; a spacing in millimetres would place it ten times too close.

    Returns a Result. Raises TypeError or ValueError for inputs the library
    cannot be given, and OSError when the library cannot be loaded.
    """
    pixels = _frame_pixels(frame)
    spacing = _spacing(pixel_spacing)
    listed = _structure_list(structures, pixels.shape[:2])

    records = (SegmentRecord * max(len(listed), 1))()
    for record, (label, points) in zip(records, listed):
        record.label = label
        record.pointCount = len(points)
    point_arrays = [points for _, points in listed]
    all_points = np.ascontiguousarray(
        np.concatenate(point_arrays) if point_arrays else np.empty((0, 2), np.int32))
    if len(all_points) > _INT32.max:
        raise ValueError("more outline points than a 32-bit count holds")

    placement = GatePlacement(_UNWRITTEN_POSITION, _UNWRITTEN_POSITION)
    ctypes.memmove(ctypes.addressof(placement) + GatePlacement.score.offset, _UNWRITTEN_SCORE, 4)
    height, width, channels = pixels.shape
    accepted = bool(load_library().OrbelinPostProcess(
        pixels.ctypes.data, channels, width, height, spacing, len(listed),
        records if listed else None,
        all_points.ctypes.data_as(ctypes.POINTER(OutlinePoint)) if len(all_points) else None,
        ctypes.byref(placement)))

    written = (placement.x, placement.y) != (_UNWRITTEN_POSITION, _UNWRITTEN_POSITION)
    score_bytes = bytes(placement)[GatePlacement.score.offset:]
    placed = accepted and written
    return Result(
        accepted=accepted,
        placed=placed,
        x=placement.x if written else None,
        y=placement.y if written else None,
        score=placement.score if score_bytes != _UNWRITTEN_SCORE else None,
        physical_position_mm=(placement.x * spacing * _MILLIMETRES_PER_CENTIMETRE,
                              placement.y * spacing * _MILLIMETRES_PER_CENTIMETRE) if placed else None,
    )
