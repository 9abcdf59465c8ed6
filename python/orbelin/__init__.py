"""Python access to orbelin's Doppler sample-gate placement.

    import numpy as np
    import orbelin

    structures = {orbelin.BASAL_INTERVENTRICULAR_SEPTUM: septum,
                  orbelin.LV_OUTFLOW_TRACT: tract, orbelin.AORTIC_SINUS_OUTER_WALL: wall}
    result = orbelin.post_process(frame, structures, pixel_spacing=0.031)  # cm per pixel
    if result.placed:
        print(result.x, result.y, result.score, result.physical_position_mm)

post_process() hands one frame and its outlined structures to the library's
call through its assessment companion (orbelin_assess.h), which makes the
call once and checks the gate it places, and returns a Result with the gate
and its checks. The companion is found through the environment variable
ORBELIN_ASSESS_LIBRARY, else beside the library ORBELIN_LIBRARY names, else
beside this package (a wheel), else where cmake --install put it, else by the
dynamic loader (see load_assess_library). The call releases the GIL, so
threads place gates in parallel.
"""

import ctypes
import math
import numbers
from dataclasses import dataclass, field
from typing import Optional, Tuple

import numpy as np

from ._assess_native import AssessCall, AssessResult, assess_many, assessment_json, load_assess_library
from ._assessment import (Checks, Point, Sector, assess_options, checks_of, json_members, map_not_ids, sector_of,
                          unknown_labels, warnings_of)
from ._evaluation import FrameEvaluation, compare, summarise
from ._frames import frame_pixels
from ._json import SCHEMA, physical_millimetres, result_json, shortest_float32
from ._native import GatePlacement, OutlinePoint, SegmentRecord, load_library
from ._opencv import use_opencv
from . import _sensitivity
from ._sensitivity import LostCall, Sensitivity
from ._outline import outlines_from_label_map
from ._structures import call_arrays, structure_list

# The library's version this package goes with (orbelin.h's ORBELIN_VERSION_STRING).
__version__ = "1.0.0"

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
    "Checks",
    "FrameEvaluation",
    "LostCall",
    "GatePlacement",
    "OutlinePoint",
    "Point",
    "Recording",
    "Result",
    "SCHEMA",
    "Sector",
    "SegmentRecord",
    "Sensitivity",
    "evaluate",
    "load_assess_library",
    "load_library",
    "outlines_from_label_map",
    "post_process",
    "post_process_many",
    "result_json",
    "sensitivity",
    "use_opencv",
]

@dataclass(frozen=True)
class Result:
    """What one call returned, and what its assessment found.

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

    The rest is the assessment's, named and valued as in orbelin-gate's
    JSON:
    outcome: "placed", "not placed", "refused" or "failed".
    reason: why the call was refused, failed or placed nothing, in the words
        orbelin-gate uses; None when placed.
    method: "A", "B" or "none"; way: the way the method took ("outflow-tract
        way", ...), route: method B's "wall route" or "leaflet route"; None
        when there is none.
    checks: the gate's Checks (in the frame, in the sector, depth, beam-flow
        angle, outflow tract).
    warnings: ((code, message), ...): stable codes such as
        "gate_outside_sector" with a sentence each.
    assessment_json: the assessment's JSON object as the companion library
        renders it, from which the fields above are read.
    sector: the imaging sector the checks measured from (a Sector), or None
        when none was found; sector_held: it is the sector post_process was
        given, which this frame's pixels still fit (else the frame's own
        search).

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
    outcome: Optional[str] = None
    reason: Optional[str] = None
    method: Optional[str] = None
    way: Optional[str] = None
    route: Optional[str] = None
    checks: Optional[Checks] = None
    warnings: Tuple[Tuple[str, str], ...] = ()
    assessment_json: Optional[str] = field(default=None, repr=False)
    sector: Optional[Sector] = field(default=None, repr=False)
    sector_held: bool = False


def evaluate(results, references):
    """Each Result against the gate a sonographer set on its frame, as
    orbelin-gate --evaluate compares them.

    results: Results of post_process (or post_process_many), one a frame.
    references: for each, the sonographer's gate (x, y) in frame pixels, or
        None when the frame has none (it is then not compared).

    Returns (evaluations, summary): a FrameEvaluation a frame, and the
    summary as orbelin-gate's {"evaluation": ...} line holds it (unrounded;
    frames named by their index): the frames compared, the error's median,
    90th percentile (nearest rank) and maximum in mm, the shares within 2, 3
    and 5 mm and within the sample volume, the same by method and way, and
    every frame without a gate with its reason. A frame with a reference and
    no gate counts as compared and within nothing.
    """
    results, references = list(results), list(references)
    if len(results) != len(references):
        raise ValueError(f"{len(results)} results and {len(references)} references: one reference a result")
    evaluations = [compare(r, ref) for r, ref in zip(results, references)]
    return evaluations, summarise(evaluations)


def sensitivity(frame, structures, pixel_spacing, *, limit_mm=_sensitivity.DEFAULT_LIMIT_MM, gate_length_mm=None,
                max_angle_deg=None, region=None, reference_pixel=None):
    """post_process, then the call made again with each structure's outline
    grown, shrunk and shifted by one pixel, as orbelin-gate --sensitivity
    makes it (see orbelin._sensitivity for the changes; they need OpenCV's
    cv2 module).

    Takes post_process's arguments and limit_mm, the gate move above which
    the Sensitivity warns (default 2). Returns (result, sensitivity): the
    frame's own Result, and a Sensitivity (None unless the result placed a
    gate) whose figures and warning are the tool's checks.sensitivity and
    gate_sensitive_to_outline. The changed calls go to the companion in one
    call, as post_process_many's.
    """
    limit_mm = _sensitivity.limit(limit_mm)
    try:
        import cv2
    except ImportError as e:
        raise ImportError("orbelin.sensitivity changes the outlines with OpenCV: install its cv2 module "
                          "(Debian: python3-opencv)") from e
    keywords = dict(gate_length_mm=gate_length_mm, max_angle_deg=max_angle_deg, region=region,
                    reference_pixel=reference_pixel)
    result = post_process(frame, structures, pixel_spacing, **keywords)
    if not (result.accepted and result.placed):
        return result, None
    pixels, spacing, listed = _call_inputs(frame, structures, pixel_spacing, gate_length_mm, max_angle_deg, region,
                                           reference_pixel, None)[:3]
    changed = list(_sensitivity.changed_structures(cv2, listed, pixels.shape[:2]))
    results = post_process_many([(frame, s, spacing) for _, _, s in changed], **keywords)
    return result, _sensitivity.measure(result, [(label, change) for label, change, _ in changed], results,
                                        spacing, limit_mm)


def _spacing(pixel_spacing):
    if isinstance(pixel_spacing, (bool, np.bool_)) or not isinstance(pixel_spacing, numbers.Real):
        raise TypeError(f"pixel_spacing must be a number, got {pixel_spacing!r}")
    spacing = float(pixel_spacing)
    if not (math.isfinite(spacing) and spacing > 0.0):
        raise ValueError(
            f"pixel_spacing must be a finite, positive number of centimetres per pixel, got {pixel_spacing!r}")
    return spacing


def post_process(frame, structures, pixel_spacing, *, gate_length_mm=None, max_angle_deg=None, region=None,
                 reference_pixel=None, sector=None):
    """Place and score the Doppler sample gate for one frame, and check it.

    frame: numpy uint8 array, HxW grey (passed on as BGR, each grey value in
        all three channels, as a host converts it), HxWx3 BGR or HxWx4 BGRA.
    structures: either a dict label id -> Nx2 (or OpenCV's Nx1x2) integer
        array of (x, y) outline points (dict order is the record order; a
        sequence of (label, points) pairs also works and may repeat a label),
        or a 2-D uint8 label map of
        the frame's size, whose labels become outlines through
        outlines_from_label_map, in ascending label order.
    pixel_spacing: centimetres per pixel, finite and > 0 (a 15 cm deep view
        over 480 rows is about 0.031). The gate lies 0.8 cm from its reference
        line; a spacing in millimetres would place it ten times too close.
    gate_length_mm: the sample volume's length along the beam, 3 to 5 (None:
        4), as orbelin-gate's --gate-length-mm.
    max_angle_deg: the largest beam-flow angle that passes, above 0 to 90
        (None: 20), as orbelin-gate's --max-angle.
    region: (x0, y0, x1, y1), the DICOM ultrasound region's corners in frame
        pixels, both inside, when the frame came from DICOM: the sector is
        kept within them.
    reference_pixel: (x, y), the region's reference pixel in frame pixels
        (its Region Location Min plus its Reference Pixel): the apex found
        in the frame is checked against it.
    sector: a Sector found before in the same recording (an earlier frame's
        Result.sector): while this frame's pixels still fit it (its edges
        within 5 pixels, its rim within 6, on the rows checked) the frame is
        measured from it instead of searched again, so that the recording's
        frames share one apex; a frame it does not fit (another depth, a
        moved or blank picture) is searched as without it. Recording hands
        it from frame to frame.

    The call goes to the assessment companion (liborbelin_assess), which
    makes the library's call once, with the library's own code, and checks
    its gate: x, y and score are OrbelinPostProcess's to the bit.

    Returns a Result. Raises TypeError or ValueError for inputs the library
    cannot be given, and OSError when the companion cannot be loaded.
    """
    call = _call_inputs(frame, structures, pixel_spacing, gate_length_mm, max_angle_deg, region, reference_pixel,
                        sector)
    pixels, spacing, listed, records, points, options = call

    answer = AssessResult()
    height, width, channels = pixels.shape
    if not load_assess_library().OrbelinAssess(
            pixels.ctypes.data, channels, width, height, spacing, len(listed),
            records if listed else None, points.ctypes.data if len(points) else None,
            ctypes.byref(options), ctypes.byref(answer)):
        # The options are checked above, so only memory can have run out.
        raise MemoryError(answer.reason.decode())
    return _result_of(answer, assessment_json(answer), spacing)


def _call_inputs(frame, structures, pixel_spacing, gate_length_mm, max_angle_deg, region, reference_pixel, sector,
                 slot=0):
    """(pixels, spacing, [(label, points)], records, points, options): one
    call's arguments as the companion reads them, checked; a grey frame
    widened in this thread's buffer `slot` (see frame_pixels)."""
    pixels = frame_pixels(frame, slot)
    spacing = _spacing(pixel_spacing)
    listed = structure_list(structures, pixels.shape[:2])
    records, points = call_arrays(listed)
    # What the reader met, handed on as orbelin-gate's readers hand it on.
    options = assess_options(gate_length_mm, max_angle_deg, region, reference_pixel, unknown_labels(listed),
                             isinstance(structures, np.ndarray) and map_not_ids(listed), sector)
    return pixels, spacing, listed, records, points, options


def _result_of(answer, text, spacing):
    """The Result of a companion's answer (an AssessResult) and its JSON text."""
    members = {key: value for key, (value, _) in json_members(text).items()}

    accepted = bool(answer.served)
    written = bool(answer.placed)
    placed = accepted and written
    return Result(
        accepted=accepted,
        placed=placed,
        x=answer.x if written else None,
        y=answer.y if written else None,
        score=shortest_float32(answer.score) if answer.scored else None,
        physical_position_mm=(physical_millimetres(answer.x, spacing),
                              physical_millimetres(answer.y, spacing)) if placed else None,
        pixel_spacing_cm=spacing,
        outcome=members["outcome"],
        reason=members["reason"],
        method=members["method"],
        way=members["way"],
        route=members["route"],
        checks=checks_of(members["checks"]),
        warnings=warnings_of(members["warnings"]),
        assessment_json=text,
        sector=sector_of(answer),
        sector_held=bool(answer.sectorHeld),
    )


def post_process_many(calls, *, gate_length_mm=None, max_angle_deg=None, region=None, reference_pixel=None,
                      sector=None):
    """post_process for many frames in one call of the companion: a list of
    Results, each equal to post_process's for the same arguments.

    calls: an iterable of (frame, structures, pixel_spacing) as post_process
        takes them (a recording's frames, or any frames); the keyword
        arguments, as post_process's, apply to every one (a sector: each
        frame is checked against that one).

    The arguments are all checked and converted first (raising as
    post_process raises, before any frame is placed), then one foreign call
    places and checks every frame, on this thread, without the GIL: threads
    calling this with a few frames each run side by side where threads
    calling post_process would queue for the lock at every frame.
    """
    inputs = [_call_inputs(frame, structures, pixel_spacing, gate_length_mm, max_angle_deg, region,
                           reference_pixel, sector, slot)
              for slot, (frame, structures, pixel_spacing) in enumerate(calls)]
    arguments = (AssessCall * len(inputs))()
    for argument, (pixels, spacing, listed, records, points, options) in zip(arguments, inputs):
        height, width, channels = pixels.shape
        argument.pixels = pixels.ctypes.data
        argument.channels = channels
        argument.width = width
        argument.height = height
        argument.pixelSpacing = spacing
        argument.recordCount = len(listed)
        argument.records = ctypes.addressof(records) if listed else None
        argument.points = points.ctypes.data if len(points) else None
        argument.options = ctypes.pointer(options)
    results = []
    for (returned, answer, text), call in zip(assess_many(arguments, inputs), inputs):
        if not returned:
            raise MemoryError(answer.reason.decode())
        if text is None:
            raise MemoryError("the assessment companion could not render its result")
        results.append(_result_of(answer, text, call[1]))
    return results


class Recording:
    """A recording's frames, one after another, measured from one imaging
    sector: the first frame's search (within the region, when given), held
    while later frames still fit it, and a frame's own search from the frame
    where they stop fitting (another depth, a moved or blank picture) on.

        recording = orbelin.Recording(region=(0, 0, 639, 479))
        for frame, labels in frames:
            result = recording.post_process(frame, labels, pixel_spacing=0.031)

    The keyword arguments are post_process's, for every frame; sector is
    the Sector the next frame is measured from (None before the first
    frame, and after a frame in which none was found). Each Result is
    post_process's for the same frame given that sector. Frames go in the
    recording's order, one at a time: a Recording is not for several
    threads at once (give each recording its own).
    """

    def __init__(self, *, gate_length_mm=None, max_angle_deg=None, region=None, reference_pixel=None):
        self._options = dict(gate_length_mm=gate_length_mm, max_angle_deg=max_angle_deg, region=region,
                             reference_pixel=reference_pixel)
        self.sector = None

    def post_process(self, frame, structures, pixel_spacing):
        """post_process for the recording's next frame; its sector is held for the frame after."""
        result = post_process(frame, structures, pixel_spacing, sector=self.sector, **self._options)
        self.sector = result.sector
        return result
