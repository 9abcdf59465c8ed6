"""The assessment of one call as the package hands it on: its options from
post_process's arguments, and its checks and warnings read from the
companion's own JSON, so that every value is the one orbelin-gate prints
(the companion renders both) and nothing is rounded twice."""

import json
import math
import numbers
from collections import namedtuple
from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np

from ._assess_native import MAX_LABELS, AssessOptions, default_options

# The companion's bounds on its options (orbelin_assess.h): a sample volume
# of 3 to 5 mm, an angle limit above 0 and at most a right angle.
SHORTEST_GATE_MM = 3.0
LONGEST_GATE_MM = 5.0
RIGHT_ANGLE_DEG = 90.0
FIRST_LABEL_ID = 1
LAST_LABEL_ID = 9

_INT32 = np.iinfo(np.int32)
_decoder = json.JSONDecoder()
_default_options = []


def _defaults():
    """The companion's defaults, asked for once: every foreign call hands the
    interpreter lock over, which threads then wait for."""
    if not _default_options:
        _default_options.append(default_options())
    return _default_options[0]

Point = namedtuple("Point", "x y")
Point.__doc__ = "A position in frame pixels (x the column, y the row)."

# The companion's bound on a sector's values, in pixels (orbelin_assess.h).
MOST_SECTOR_PX = 1e7


@dataclass(frozen=True)
class Sector:
    """An imaging sector, the fan of echo data, in frame pixels: the region
    between two straight edges that meet at the apex (the probe face), out
    to radius from it. left and right are (x, y) directions from the apex
    down each edge (y > 0). A Result's sector is the companion's to the bit:
    handed to post_process(..., sector=) for the recording's next frame, it
    is measured from while that frame's pixels still fit it."""

    apex: Point
    left: Tuple[float, float]
    right: Tuple[float, float]
    radius: float


def sector_of(answer):
    """The Sector of a companion's answer (an AssessResult), or None."""
    if not answer.hasSector:
        return None
    s = answer.sector
    return Sector(Point(s.apexX, s.apexY), (s.leftX, s.leftY), (s.rightX, s.rightY), s.radius)


def _set_sector(options, sector):
    if not isinstance(sector, Sector):
        raise TypeError(f"sector must be an orbelin.Sector (a Result's sector), got {sector!r}")
    values = [_real("sector", v) for v in (*sector.apex, *sector.left, *sector.right, sector.radius)]
    if any(abs(v) > MOST_SECTOR_PX for v in values) or not (values[3] > 0 and values[5] > 0 and values[6] > 0):
        raise ValueError(f"sector must have edges running downwards, a positive radius and values of at most "
                         f"{MOST_SECTOR_PX:g} pixels, got {sector!r}")
    s = options.sector
    s.apexX, s.apexY, s.leftX, s.leftY, s.rightX, s.rightY, s.radius = values
    options.hasSector = 1


@dataclass(frozen=True)
class Checks:
    """The checks of a call's gate, named and valued as orbelin-gate's JSON
    "checks" object: lengths in millimetres and pixels, depths in
    centimetres and angles in degrees, all to 0.01. A check that could not
    be made is None (no gate placed, no sector found, no outflow tract).

    in_frame: the gate pixel lies in [0, width) x [0, height).
    in_sector: the gate lies inside the imaging sector.
    sector: how the sector was found ("sector found from the frame",
        "sector held from an earlier frame",
        "sector from the DICOM region" or "no sector found").
    apex: the sector's apex, the probe face, as a Point (y < 0: above the
        frame).
    apex_reference_offset_px: the apex's distance from the DICOM region's
        reference pixel, when one was given.
    depth_cm: the gate's distance from the apex along the beam.
    beam_flow_angle_deg: between the beam through the gate and the flow
        out of the ventricle there, 0 to 90.
    flow_from: the structures that gave the flow's direction.
    in_outflow_tract: the sample volume lies inside the outflow tract.
    outflow_tract_margin_mm: its signed distance to the tract's outline,
        positive inside.
    gate_length_mm: the sample volume's length the tract check used.
    valve_distance_mm: the gate's distance from the aortic valve plane along
        the flow, positive on the ventricular side (the guideline's 5 to
        10 mm).
    valve_from: the outlines that gave the valve plane.
    """

    in_frame: Optional[bool]
    in_sector: Optional[bool]
    sector: str
    apex: Optional[Point]
    apex_reference_offset_px: Optional[float]
    depth_cm: Optional[float]
    beam_flow_angle_deg: Optional[float]
    flow_from: Optional[str]
    in_outflow_tract: Optional[bool]
    outflow_tract_margin_mm: Optional[float]
    gate_length_mm: float
    valve_distance_mm: Optional[float]
    valve_from: Optional[str]


_CHECK_NUMBERS = ("apex_reference_offset_px", "depth_cm", "beam_flow_angle_deg", "outflow_tract_margin_mm",
                  "gate_length_mm", "valve_distance_mm")


def json_members(text):
    """The members of a JSON object's text, in order: {key: (value, text)}.
    The text of each value is the object's own, character for character."""
    members = {}
    at = text.index("{") + 1
    while text[at] != "}":
        key, at = _decoder.raw_decode(text, at)
        start = at + 1  # past the colon; the companion writes no spaces
        value, at = _decoder.raw_decode(text, start)
        members[key] = (value, text[start:at])
        if text[at] == ",":
            at += 1
    return members


def checks_of(values):
    """Checks from the companion's "checks" object, parsed."""
    values = dict(values)
    apex = values["apex"]
    values["apex"] = None if apex is None else Point(float(apex["x"]), float(apex["y"]))
    for name in _CHECK_NUMBERS:
        if values[name] is not None:
            values[name] = float(values[name])
    return Checks(**values)


def warnings_of(values):
    """((code, message), ...) from the companion's "warnings" array, parsed."""
    return tuple((w["code"], w["message"]) for w in values)


def _real(name, value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, got {value!r}")
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{name} must be finite, got {value!r}")
    return value


def _int32(name, value):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must hold integers, got {value!r}")
    if not _INT32.min <= value <= _INT32.max:
        raise ValueError(f"{name} must hold 32-bit integers, got {value!r}")
    return int(value)


def _pair_or_quad(name, value, count):
    try:
        items = tuple(value)
    except TypeError:
        items = None
    if items is None or len(items) != count:
        raise TypeError(f"{name} must be {count} numbers, got {value!r}")
    return items


def assess_options(gate_length_mm, max_angle_deg, region, reference_pixel, reader_labels, labels_not_ids,
                   sector=None):
    """The companion's options (AssessOptions) from post_process's arguments;
    None takes the companion's default. `reader_labels` are the label values
    outside 1 to 9 the input reader met; `labels_not_ids`, whether a label
    map's values looked like no structure ids at all."""
    options = AssessOptions.from_buffer_copy(_defaults())
    if sector is not None:
        _set_sector(options, sector)
    if gate_length_mm is not None:
        options.gateLengthMm = _real("gate_length_mm", gate_length_mm)
        if not SHORTEST_GATE_MM <= options.gateLengthMm <= LONGEST_GATE_MM:
            raise ValueError(f"gate_length_mm must be {SHORTEST_GATE_MM:g} to {LONGEST_GATE_MM:g} mm, "
                             f"got {gate_length_mm!r}")
    if max_angle_deg is not None:
        options.maxAngleDeg = _real("max_angle_deg", max_angle_deg)
        if not 0.0 < options.maxAngleDeg <= RIGHT_ANGLE_DEG:
            raise ValueError(f"max_angle_deg must be above 0 and at most {RIGHT_ANGLE_DEG:g} degrees, "
                             f"got {max_angle_deg!r}")
    if region is not None:
        x0, y0, x1, y1 = (_int32("region", v) for v in _pair_or_quad("region", region, 4))
        # Inverted, it was accepted and then ignored: a gate outside it went unwarned.
        if x1 < x0 or y1 < y0:
            raise ValueError(f"region must be (x0, y0, x1, y1) with x0 <= x1 and y0 <= y1, got {region!r}")
        options.regionX0, options.regionY0, options.regionX1, options.regionY1 = x0, y0, x1, y1
        options.hasRegion = 1
    if reference_pixel is not None:
        options.referenceX, options.referenceY = (
            _real("reference_pixel", v) for v in _pair_or_quad("reference_pixel", reference_pixel, 2))
        options.hasReferencePixel = 1
    named = sorted(set(reader_labels))[:MAX_LABELS]
    options.labelCount = len(named)
    options.labels[:len(named)] = named
    options.labelsNotIds = int(labels_not_ids)
    return options


def _is_id(label):
    return FIRST_LABEL_ID <= label <= LAST_LABEL_ID


def unknown_labels(listed):
    """The labels of (label, points) records that are no structure id."""
    return [label for label, _ in listed if not _is_id(label)]


def map_not_ids(listed):
    """Whether the records of a label map (one per value present) say it is
    a map of something else: more values than there are structures (an
    echo frame), or values none of which is an id (a 0/255 mask)."""
    return len(listed) > LAST_LABEL_ID or (len(listed) > 0 and not any(_is_id(label) for label, _ in listed))

