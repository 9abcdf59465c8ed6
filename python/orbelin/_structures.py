"""Structures as the library reads them: one record per outline and the
outlines' points end to end, from a dict, a sequence of pairs or a label map.

Every check and conversion here runs under the interpreter lock, once per
outline or once per call, never once per point in Python.
"""

import numbers
from collections.abc import Mapping

import numpy as np

from ._native import SegmentRecord
from ._outline import outlines_from_label_map

_INT32 = np.iinfo(np.int32)
_NO_POINTS = np.empty((0, 2), np.int32)


def _outline_points(label, points):
    points = np.asarray(points)
    if points.size == 0:
        # An empty list reads as float64; no points have no type to check.
        return _NO_POINTS
    if points.ndim == 3 and points.shape[1:] == (1, 2):
        # OpenCV's contour layout, as cv2.findContours gives it.
        points = points.reshape(-1, 2)
    if points.ndim != 2 or points.shape[1] != 2:
        raise ValueError(f"outline of label {label} must be Nx2 or Nx1x2 (x, y) points, got shape {points.shape}")
    if points.dtype.kind not in "iu":
        raise TypeError(
            f"outline of label {label} must hold integer pixel positions, got dtype {points.dtype}; "
            "round the points first")
    if points.dtype == np.uint64:
        # The one integer type numpy cannot join with int64 without floats.
        if points.max() > _INT32.max:
            raise _outside_int32(label)
        return points.astype(np.int32)
    return points


def _outside_int32(label):
    return ValueError(f"outline of label {label} has a point outside the 32-bit range")


def _label_id(label):
    if isinstance(label, (bool, np.bool_)) or not isinstance(label, numbers.Integral):
        raise TypeError(f"structure labels are integers, got {label!r}")
    if not _INT32.min <= label <= _INT32.max:
        raise ValueError(f"structure label {label} is outside the 32-bit range")
    return int(label)


def structure_list(structures, frame_shape):
    """[(label id, Nx2 integer array of (x, y))] in record order."""
    if isinstance(structures, np.ndarray):
        if structures.ndim == 2 and structures.shape != frame_shape:
            raise ValueError(
                f"label map is {structures.shape} but the frame is {frame_shape}")
        return list(outlines_from_label_map(structures).items())
    if isinstance(structures, Mapping):
        pairs = structures.items()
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


def _in_int32(points):
    if points.dtype.itemsize < 4 or points.dtype == np.int32:
        return True
    return points.min() >= _INT32.min and points.max() <= _INT32.max


def call_arrays(listed):
    """(records, points): a ctypes array of SegmentRecord (one record at
    least, as ctypes arrays cannot be empty) and a C-contiguous Kx2 int32
    array of every outline's points in record order."""
    records = (SegmentRecord * max(len(listed), 1))()
    for record, (label, points) in zip(records, listed):
        record.label = label
        record.pointCount = len(points)
    if not listed:
        return records, _NO_POINTS
    points = np.concatenate([p for _, p in listed]) if len(listed) > 1 else listed[0][1]
    if len(points) > _INT32.max:
        raise ValueError("more outline points than a 32-bit count holds")
    if not _in_int32(points):
        label = next(label for label, p in listed if not _in_int32(p))
        raise _outside_int32(label)
    return records, np.ascontiguousarray(points, dtype=np.int32)
