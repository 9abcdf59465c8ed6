"""Label-map outlines through OpenCV, the calls orbelin-gate makes for a label
map: connectedComponentsWithStats (8-connected) for the label's largest
region, findContours (RETR_EXTERNAL, CHAIN_APPROX_NONE) for its border.
OpenCV, like numpy's comparisons of whole frames, releases the interpreter
lock inside each call, so threads trace at once; what stays under the lock is
a few calls per label.
"""

import numpy as np

_CONNECTIVITY = 8
_LABEL_VALUES = 256
_BACKGROUND = 0


def _mask(selected):
    """A boolean array as the 8-bit mask OpenCV reads, without a copy. (numpy
    compares outside the interpreter lock too; cv2.compare would read a frame
    of four pixels or fewer as a scalar.)"""
    return selected.view(np.uint8)


def labels_present(cv2, label_map):
    """The labels in the map other than the background, in ascending order."""
    counts = cv2.calcHist([label_map], [0], None, [_LABEL_VALUES], [0, _LABEL_VALUES])
    present = np.flatnonzero(counts.ravel())
    return [int(label) for label in present if label != _BACKGROUND]


def largest_region_outline(cv2, label_map, label):
    """Outer border of the label's largest 8-connected region as Nx2 int32 (x, y)."""
    mask = _mask(label_map == label)
    count, regions, stats, _ = cv2.connectedComponentsWithStats(mask, connectivity=_CONNECTIVITY,
                                                                ltype=cv2.CV_32S)
    # Region 0 is the background; of equal areas the first numbered wins, as
    # in the tool's strict comparison.
    largest = 1 + int(np.argmax(stats[1:count, cv2.CC_STAT_AREA]))
    # The region alone within its bounding box: findContours pads the image
    # with background itself, so the border traced in the box, shifted back,
    # is the one traced in the whole frame.
    x, y, width, height = (int(v) for v in stats[largest, :cv2.CC_STAT_AREA])
    region = _mask(regions[y:y + height, x:x + width] == largest)
    contours, _ = cv2.findContours(region, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE, offset=(x, y))
    return contours[0].reshape(-1, 2)


def outlines(cv2, label_map):
    label_map = np.ascontiguousarray(label_map)
    return {label: largest_region_outline(cv2, label_map, label) for label in labels_present(cv2, label_map)}
