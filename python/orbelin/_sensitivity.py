"""How far a placed gate moves when one structure's outline is changed by a
pixel, as orbelin-gate --sensitivity tells it: each structure grown, shrunk
and shifted by one pixel left, right, up and down, one call each.

Grown and shrunk: the outline filled (its own pixels included), dilated or
eroded by a 3x3 square and traced again as a label map's outlines are (the
outer border of the largest 8-connected region); a structure shrunk away is
left out of the call. Shifted: every point moved by one pixel. Both are kept
within the frame. The changes are OpenCV's, the calls the tool makes, so
the outlines, the gates and the figures are the tool's.
"""

import math
from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np

from . import _outline_opencv

DEFAULT_LIMIT_MM = 2.0
CODE = "gate_sensitive_to_outline"
CHANGES = ("grown", "shrunk", "shifted left", "shifted right", "shifted up", "shifted down")
_SHIFTS = {"shifted left": (-1, 0), "shifted right": (1, 0), "shifted up": (0, -1), "shifted down": (0, 1)}
_MARGIN = 2  # room around the outline for a pixel of growth and a border of background
_NAMES = {1: "basal interventricular septum", 2: "anterior mitral leaflet", 3: "LV outflow tract",
          4: "aortic sinus outer wall", 5: "interatrial septum", 6: "basal anterior septum",
          7: "basal LV anterior wall", 8: "LA anterior wall", 9: "mitral valve"}
_NO_POINTS = np.empty((0, 2), np.int32)


def structure_name(label):
    return _NAMES.get(label, f"unknown label {label}")


@dataclass(frozen=True)
class LostCall:
    """A changed call that gave no gate: its outcome ("not placed",
    "refused" or "failed") and reason, as the assessment words them."""
    structure: str
    label: int
    change: str
    outcome: str
    reason: str


@dataclass(frozen=True)
class Sensitivity:
    """What orbelin-gate --sensitivity puts in a line's checks.sensitivity.

    result: the frame's own Result, whose gate the others are measured from.
    limit_mm: above this move of the gate, `warning` is set.
    calls, placed: the changed calls made, and those that placed a gate.
    lost_calls: the calls that gave no gate (LostCall each); lost counts them.
    largest_displacement_mm: the gate's furthest move in mm (unrounded),
        with the structure, label and change of that call; None when no
        changed call placed a gate.
    warning: (code, message) as a Result's warnings hold them, when the gate
        moves by more than limit_mm or any changed call gives no gate.
    """
    result: object
    limit_mm: float
    calls: int
    placed: int
    largest_displacement_mm: Optional[float]
    structure: Optional[str]
    label: Optional[int]
    change: Optional[str]
    lost_calls: Tuple[LostCall, ...]
    warning: Optional[Tuple[str, str]]

    @property
    def lost(self):
        return len(self.lost_calls)


def limit(limit_mm):
    value = float(limit_mm)
    if not (math.isfinite(value) and 0.0 < value <= 1000.0):
        raise ValueError(f"limit_mm must be millimetres above 0 and at most 1000, got {limit_mm!r}")
    return value


def _morphed(cv2, points, grow, shape):
    height, width = shape
    # Starting at even coordinates, the regions are found as over the whole frame.
    x0, y0 = (max((int(v) - _MARGIN) & ~1, 0) for v in points.min(axis=0))
    x1, y1 = points.max(axis=0) + _MARGIN + 1
    x1, y1 = min(int(x1), width), min(int(y1), height)
    if x1 <= x0 or y1 <= y0:
        return _NO_POINTS
    polygon = [(points - (x0, y0)).astype(np.int32).reshape(-1, 1, 2)]
    mask = np.zeros((y1 - y0, x1 - x0), np.uint8)
    cv2.fillPoly(mask, polygon, 255)
    cv2.polylines(mask, polygon, True, 255)
    square = cv2.getStructuringElement(cv2.MORPH_RECT, (3, 3))
    # Outside the canvas counts as empty: the frame's edge erodes as any other.
    morph = cv2.dilate if grow else cv2.erode
    mask = morph(mask, square, borderType=cv2.BORDER_CONSTANT, borderValue=0)
    if not mask.any():
        return _NO_POINTS
    return (_outline_opencv.largest_region_outline(cv2, mask, 255) + (x0, y0)).astype(np.int32)


def changed_outline(cv2, points, change, shape):
    """The Nx2 (x, y) outline with one change, in a frame of shape (rows, columns)."""
    points = np.asarray(points, np.int64).reshape(-1, 2)
    if len(points) == 0:
        return _NO_POINTS
    if change in _SHIFTS:
        height, width = shape
        moved = points + _SHIFTS[change]
        return np.stack([np.clip(moved[:, 0], 0, width - 1), np.clip(moved[:, 1], 0, height - 1)],
                        axis=1).astype(np.int32)
    return _morphed(cv2, points, change == "grown", shape)


def changed_structures(cv2, listed, shape):
    """(label, change, [(label, points)]) for every structure and change, in
    the tool's order: structures in record order, changes as CHANGES."""
    for which, (label, points) in enumerate(listed):
        for change in CHANGES:
            outline = changed_outline(cv2, points, change, shape)
            structures = [(other, p) for k, (other, p) in enumerate(listed) if k != which]
            if len(outline):
                structures.insert(which, (label, outline))
            yield label, change, structures


def _warning(s_largest, lost, calls, limit_mm):
    if lost:
        first = lost[0]
        others = "" if s_largest is None else f", the others move it by up to {s_largest[0]:.2f} mm"
        return CODE, (f"A one-pixel change of an outline loses the gate: with the {first.structure} {first.change} "
                      f"by one pixel the call gives none ({first.outcome}: {first.reason}); {len(lost)} of {calls} "
                      f"such calls give no gate{others}.")
    if s_largest is not None and s_largest[0] > limit_mm:
        distance, label, change = s_largest
        return CODE, (f"A one-pixel change of an outline moves the gate by {distance:.2f} mm, more than "
                      f"{limit_mm:g}: with the {structure_name(label)} {change} by one pixel.")
    return None


def measure(result, changed, results, spacing, limit_mm):
    """The Sensitivity of `result` from the changed calls' (label, change)
    and their Results, in order."""
    largest, lost, placed = None, [], 0
    for (label, change), r in zip(changed, results):
        if r.accepted and r.placed:
            placed += 1
            dx, dy = float(r.x - result.x), float(r.y - result.y)
            distance = math.sqrt(dx * dx + dy * dy) * spacing * 10.0
            if largest is None or distance > largest[0]:
                largest = (distance, label, change)
        else:
            lost.append(LostCall(structure_name(label), label, change, r.outcome, r.reason))
    return Sensitivity(
        result=result, limit_mm=limit_mm, calls=len(changed), placed=placed,
        largest_displacement_mm=None if largest is None else largest[0],
        structure=None if largest is None else structure_name(largest[1]),
        label=None if largest is None else largest[1],
        change=None if largest is None else largest[2],
        lost_calls=tuple(lost), warning=_warning(largest, lost, len(changed), limit_mm))
