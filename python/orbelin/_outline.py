"""Outlines of a label map: each label's largest 8-connected region, traced
along its outer border through every border pixel.

The outlines are the ones OpenCV's connectedComponentsWithStats (8-connected)
and findContours (RETR_EXTERNAL, CHAIN_APPROX_NONE) give, point for point and
in the same order, so that a host using OpenCV and a caller of this package
pass the library the same outlines. With OpenCV installed they are traced by
it (_outline_opencv), outside the interpreter lock; without it, by the numpy
tracing here, which holds the lock for the whole of its work.
"""

import numpy as np

from . import _outline_opencv
from ._opencv import opencv

# Neighbour offsets (dx, dy) by direction, counter-clockwise on screen
# (rows grow downwards), starting east: the border follower's chain codes.
_STEPS = ((1, 0), (1, -1), (0, -1), (-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1))
_WEST = 4
_DIRECTIONS = 8


def _runs(mask):
    """Horizontal runs of a boolean image as (rows, starts, ends), ends exclusive, in raster order."""
    edges = np.diff(np.pad(mask, ((0, 0), (1, 1))).astype(np.int8), axis=1)
    rows, starts = np.nonzero(edges == 1)
    _, ends = np.nonzero(edges == -1)
    return rows, starts, ends


def _find(parent, i):
    while parent[i] != i:
        parent[i] = parent[parent[i]]
        i = parent[i]
    return i


def _largest_region(mask):
    """The runs of the largest 8-connected region of mask as (rows, starts, ends)."""
    rows, starts, ends = _runs(mask)
    count = len(rows)
    parent = list(range(count))
    row_bounds = np.searchsorted(rows, np.arange(mask.shape[0] + 1))
    for y in range(mask.shape[0] - 1):
        a, a_end = row_bounds[y], row_bounds[y + 1]
        b, b_end = row_bounds[y + 1], row_bounds[y + 2]
        # Runs of adjacent rows touch, diagonals included, when each starts no
        # later than the column after the other's last pixel.
        while a < a_end and b < b_end:
            if starts[a] <= ends[b] and starts[b] <= ends[a]:
                ra, rb = _find(parent, a), _find(parent, b)
                if ra != rb:
                    parent[max(ra, rb)] = min(ra, rb)
            if ends[a] < ends[b]:
                a += 1
            else:
                b += 1
    roots = np.array([_find(parent, i) for i in range(count)])
    areas = np.bincount(roots, weights=ends - starts, minlength=count)
    # Equal areas go to the region OpenCV numbers first: the one whose first
    # 2x2 block (blocks start at even rows and columns) comes first in raster
    # order.
    block_order = (rows // 2) * ((mask.shape[1] + 1) // 2) + starts // 2
    first_block = np.full(count, np.iinfo(np.int64).max)
    np.minimum.at(first_block, roots, block_order)
    best = np.lexsort((first_block, -areas))[0]
    keep = roots == best
    return rows[keep], starts[keep], ends[keep]


def _follow(padded, x0, y0):
    """Outer border of the region holding (x0, y0), its raster-first pixel, in a zero-padded mask."""
    def foreground(x, y, d):
        dx, dy = _STEPS[d]
        return padded[y + dy, x + dx]

    # The first neighbour clockwise from the background pixel west of the start
    # is where the border closes.
    first = next((d for d in ((_WEST - k) % _DIRECTIONS for k in range(1, _DIRECTIONS))
                  if foreground(x0, y0, d)), None)
    if first is None:
        return [(x0, y0)]
    last = (x0 + _STEPS[first][0], y0 + _STEPS[first][1])
    points = []
    x, y, came_from = x0, y0, first
    while True:
        d = (came_from + 1) % _DIRECTIONS
        while not foreground(x, y, d):
            d = (d + 1) % _DIRECTIONS
        points.append((x, y))
        nx, ny = x + _STEPS[d][0], y + _STEPS[d][1]
        if (x, y) == last and (nx, ny) == (x0, y0):
            return points
        x, y, came_from = nx, ny, (d + _DIRECTIONS // 2) % _DIRECTIONS


def _largest_region_outline(mask):
    """Outer border of the largest 8-connected region of a 2-D boolean array, as an Nx2 int32 array of (x, y)."""
    rows, starts, ends = _largest_region(mask)
    top, left = int(rows.min()), int(starts.min())
    height, width = int(rows.max()) - top + 1, int(ends.max()) - left
    padded = np.zeros((height + 2, width + 2), dtype=bool)
    for y, s, e in zip(rows - top + 1, starts - left + 1, ends - left + 1):
        padded[y, s:e] = True
    points = _follow(padded, int(starts[0]) - left + 1, 1)
    return np.array(points, dtype=np.int32).reshape(-1, 2) + np.array([left - 1, top - 1], dtype=np.int32)


def outlines_from_label_map(label_map):
    """Outlines of every label present in a 2-D uint8 label map (0 is background).

    Returns a dict label -> Nx2 int32 array of (x, y) points, in ascending label
    order: the outer border of the label's largest 8-connected region, every
    border pixel, starting at its top-most, left-most pixel and running
    down its left side first.
    """
    label_map = np.asarray(label_map)
    if label_map.ndim != 2:
        raise ValueError(f"a label map is 2-D, got shape {label_map.shape}")
    if label_map.dtype != np.uint8:
        raise TypeError(f"a label map holds uint8 label ids, got dtype {label_map.dtype}")
    cv2 = opencv()
    if cv2 is not None:
        return _outline_opencv.outlines(cv2, label_map)
    present = np.flatnonzero(np.bincount(label_map.ravel(), minlength=256))
    return {int(label): _largest_region_outline(label_map == label) for label in present if label != 0}
