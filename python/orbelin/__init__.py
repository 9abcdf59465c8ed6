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
import struct
from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np

from ._frames import frame_pixels
from ._json import SCHEMA, physical_millimetres, result_json, shortest_float32
from ._native import GatePlacement, OutlinePoint, SegmentRecord, load_library
from ._opencv import use_opencv
from ._outline import outlines_from_label_map
from ._structures import call_arrays, structure_list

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
    "SCHEMA",
    "SegmentRecord",
    "load_library",
    "outlines_from_label_map",
    "post_process",
    "result_json",
    "use_opencv",
]

_INT32_MIN = np.iinfo(np.int32).min
# Written into the result record before the call: the library writes x and y
# only when it places a gate and the score only when it scores one, so what
# still holds these values was not written. The score's is a NaN no
# arithmetic produces, compared by its bytes.
_UNWRITTEN_SCORE = bytes.fromhex("efbead7f")
_UNWRITTEN = struct.pack("<ii", _INT32_MIN, _INT32_MIN) + _UNWRITTEN_SCORE
_SCORE_AT = GatePlacement.score.offset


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
        position: the position is then left to the caller. The library's
        float32 as the shortest decimal that reads back as it, as
        orbelin-gate prints it (0.8653152): np.float32(score) is the
        library's value, bit for bit.
    physical_position_mm: (x, y) in millimetres from the frame's top-left
        corner (x and y times pixel_spacing, which is in centimetres), to a
        hundredth as orbelin-gate prints them, when placed; else None.
    pixel_spacing_cm: the call's pixel spacing, in centimetres per pixel.

    result_json(result) writes it as orbelin-gate's JSON object. Fields that
    later versions add come after these, with defaults.
    """

    accepted: bool
    placed: bool
    x: Optional[int]
    y: Optional[int]
    score: Optional[float]
    physical_position_mm: Optional[Tuple[float, float]]
    pixel_spacing_cm: Optional[float] = None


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
    pixels = frame_pixels(frame)
    spacing = _spacing(pixel_spacing)
    listed = structure_list(structures, pixels.shape[:2])
    records, points = call_arrays(listed)

    placement = GatePlacement.from_buffer_copy(_UNWRITTEN)
    height, width, channels = pixels.shape
    accepted = bool(load_library().OrbelinPostProcess(
        pixels.ctypes.data, channels, width, height, spacing, len(listed),
        records if listed else None, points.ctypes.data if len(points) else None,
        ctypes.byref(placement)))

    written = (placement.x, placement.y) != (_INT32_MIN, _INT32_MIN)
    scored = bytes(placement)[_SCORE_AT:] != _UNWRITTEN_SCORE
    placed = accepted and written
    return Result(
        accepted=accepted,
        placed=placed,
        x=placement.x if written else None,
        y=placement.y if written else None,
        score=shortest_float32(placement.score) if scored else None,
        physical_position_mm=(physical_millimetres(placement.x, spacing),
                              physical_millimetres(placement.y, spacing)) if placed else None,
        pixel_spacing_cm=spacing,
    )
