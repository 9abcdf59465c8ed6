"""Gates measured against a sonographer's, as orbelin-gate --evaluate
measures them: the distance in millimetres, split along the beam (from the
sector's apex through the placed gate; positive: the placed gate is deeper)
and across it (positive: to the right of a beam running down the frame),
whether the reference lies within half the sample volume's length of the
gate both ways, and a summary in which a frame with a reference and no gate
is a failure of the comparison, never left out."""

import math
from dataclasses import dataclass
from typing import Optional, Tuple

# The shares of compared frames within these distances, as orbelin-gate's.
WITHIN_MM = (2.0, 3.0, 5.0)


@dataclass(frozen=True)
class FrameEvaluation:
    """One frame's comparison. reference: (x, y) in frame pixels, or None
    (not compared). error_mm, along_beam_mm, across_beam_mm: None without a
    gate (along and across also without the beam's origin, the sector's
    apex). failure: why a frame with a reference has no gate, else None."""

    reference: Optional[Tuple[float, float]]
    error_mm: Optional[float]
    along_beam_mm: Optional[float]
    across_beam_mm: Optional[float]
    within_sample_volume: Optional[bool]
    failure: Optional[str]
    method: Optional[str]
    way: Optional[str]


def compare(result, reference):
    """The FrameEvaluation of a Result (post_process's) against a reference
    gate (x, y) in frame pixels, or None when the frame has none."""
    method = None if result.method in (None, "none") else result.method
    if reference is None:
        return FrameEvaluation(None, None, None, None, None, None, method, result.way)
    reference = (float(reference[0]), float(reference[1]))
    if not result.placed:
        failure = f"{'refused' if result.outcome in ('refused', 'failed') else 'not placed'}: {result.reason}"
        return FrameEvaluation(reference, None, None, None, None, failure, method, result.way)
    mm_per_pixel = result.pixel_spacing_cm * 10.0
    dx, dy = result.x - reference[0], result.y - reference[1]
    error = math.hypot(dx, dy) * mm_per_pixel
    along = across = within = None
    apex = result.checks.apex if result.checks else None
    if apex is not None:
        bx, by = result.x - apex.x, result.y - apex.y
        length = math.hypot(bx, by)
        if length > 0:
            ux, uy = bx / length, by / length
            along = (dx * ux + dy * uy) * mm_per_pixel
            across = (dx * uy - dy * ux) * mm_per_pixel
            half = result.checks.gate_length_mm / 2.0
            within = abs(along) <= half and abs(across) <= half
    return FrameEvaluation(reference, error, along, across, within, None, method, result.way)


def _median(values):
    half = len(values) // 2
    return values[half] if len(values) % 2 else (values[half - 1] + values[half]) / 2.0


def _spread(frames):
    errors = sorted(f.error_mm for f in frames if f.error_mm is not None)
    compared = len(frames)
    within = {f"{limit:g}": (sum(e <= limit for e in errors) / compared if compared else None) for limit in WITHIN_MM}
    known = all(f.within_sample_volume is not None for f in frames if f.error_mm is not None)
    spread = {
        "compared": compared,
        "with_gate": len(errors),
        "without_gate": compared - len(errors),
        "median_mm": _median(errors) if errors else None,
        # The nearest rank: always an error that was measured.
        "p90_mm": errors[max(math.ceil(0.9 * len(errors)), 1) - 1] if errors else None,
        "max_mm": errors[-1] if errors else None,
        "within_mm": within,
        "within_sample_volume": (sum(bool(f.within_sample_volume) for f in frames) / compared
                                 if errors and known else None),
    }
    return spread


def summarise(evaluations):
    """The run's summary, keyed as orbelin-gate's {"evaluation": ...} line
    (frames are named by their index in the sequence)."""
    compared = [e for e in evaluations if e.reference is not None]
    by_method, by_way = {}, {}
    for e in compared:
        method = e.method or "none"
        by_method.setdefault(method, []).append(e)
        by_way.setdefault(f"{method} {e.way}" if e.way else f"{method} no way", []).append(e)
    return {
        "frames": len(evaluations),
        "all": _spread(compared),
        "by_method": {name: _spread(group) for name, group in sorted(by_method.items())},
        "by_way": {name: _spread(group) for name, group in sorted(by_way.items())},
        "without_gate": [{"frame": i, "reason": e.failure} for i, e in enumerate(evaluations)
                         if e.reference is not None and e.error_mm is None],
        "not_compared": [{"frame": i} for i, e in enumerate(evaluations) if e.reference is None],
    }
