"""Synthetic cine loops of the parasternal long-axis view of view.py.

Over one cardiac cycle the heart rocks and shifts in the sector, the aortic
root widens in systole and the outflow tract opens; the speckle is drawn
anew for every frame. Each frame comes with its label map, traced from the
same shapes that were painted.
"""
import math
import os

import cv2
import numpy as np

import dicom_writer
import view

CYCLE_FRAMES = 16
CYCLE_MS = 1000.0  # one beat a second
LABELS = (1, 3, 4)  # method A's outflow-tract way
ROCK_DEGREES = 3.0
SWAY = (5.0, 4.0)  # pixels, x and y
ROOT_WIDENING = 0.07  # aortic root radius grows by this fraction at peak systole
TRACT_OPENING = 6.0  # pixels the outflow tract's lower edge moves down


def _scaled(points, centre, factor):
    cx, cy = centre
    return [(cx + (x - cx) * factor, cy + (y - cy) * factor) for x, y in points]


def beating_shapes(phase):
    """The view's shapes at `phase` (0 to 1) of the cycle: systole is the first third."""
    systole = max(0.0, math.sin(phase * 3.0 * math.pi)) if phase < 1.0 / 3.0 else 0.0
    shapes = dict(view.SHAPES)
    root_centre = (505.0, 238.0)
    for name in ("aortic_root", "aortic_lumen"):
        shapes[name] = _scaled(view.SHAPES[name], root_centre, 1.0 + ROOT_WIDENING * systole)
    drop = TRACT_OPENING * systole
    shapes["lvot"] = [(x, y + drop if i >= 2 else y) for i, (x, y) in enumerate(view.LVOT)]
    return shapes


def beating_pose(phase):
    turn = 2.0 * math.pi * phase
    shift = (view.SHIFT[0] + SWAY[0] * math.sin(turn), view.SHIFT[1] + SWAY[1] * math.sin(turn + 0.8))
    return lambda points: view.tilted(points, ROCK_DEGREES * math.sin(turn), shift)


def shifted_pose(offset):
    """The still view moved by a whole number of pixels: outlines move by exactly that."""
    shift = (view.SHIFT[0] + offset[0], view.SHIFT[1] + offset[1])
    return lambda points: view.tilted(points, 0.0, shift)


def frames(count, pose_at, shapes_at=lambda k: view.SHAPES, labels_at=lambda k: LABELS, seed=100):
    """(grey frame, label map) for k = 0 .. count-1."""
    for k in range(count):
        pose, shapes = pose_at(k), shapes_at(k)
        yield (view.render(seed + k, pose, shapes), view.label_map(labels_at(k), pose, shapes))


def beating(count=CYCLE_FRAMES, dropouts=None, seed=100):
    """One cycle over `count` frames. `dropouts` maps a frame index to the
    labels the segmentation found there instead of all of them."""
    dropouts = dropouts or {}
    return frames(count, lambda k: beating_pose(k / count), lambda k: beating_shapes(k / count),
                  lambda k: dropouts.get(k, LABELS), seed)


def still(count, seed=100):
    return frames(count, lambda k: shifted_pose((0, 0)), seed=seed)


def shifting(offsets, seed=100):
    """One frame per (dx, dy) offset of the whole view."""
    return frames(len(offsets), lambda k: shifted_pose(offsets[k]), seed=seed)


def structures_line(label_map, pixel_spacing=None):
    """The frame's structures as one JSON Lines object, traced as the tool traces a label map."""
    labels = sorted(set(np.unique(label_map).tolist()) - {0})
    line = {"structures": [{"label": label, "points": view.outline(label_map, label)} for label in labels]}
    if pixel_spacing is not None:
        line["pixel_spacing"] = pixel_spacing
    return line


# The committed loop: the segmentation loses the aortic wall in one frame
# (two structures: refused) and all but the outflow tract in another (one
# structure: no method, not placed).
SAMPLE_DROPOUTS = {9: (1, 3), 13: (3,)}
SAMPLE_JPEG_QUALITY = 75  # keeps the committed loop small


def write_loop(folder, frame_list, label_maps, pixel_spacing=view.PIXEL_SPACING, **dicom):
    """folder/loop.dcm (the frames, with a 2-D tissue region over the whole
    frame calibrated in cm) and folder/labels/NNN.png, numbered from 1."""
    os.makedirs(os.path.join(folder, "labels"), exist_ok=True)
    for number, labels in enumerate(label_maps, 1):
        cv2.imwrite(os.path.join(folder, "labels", f"{number:03d}.png"), labels)
    height, width = frame_list[0].shape[:2]
    dicom.setdefault("regions", [dicom_writer.region(0, 0, width - 1, height - 1, pixel_spacing)])
    dicom.setdefault("frame_time_ms", CYCLE_MS / len(frame_list))
    path = os.path.join(folder, "loop.dcm")
    dicom_writer.write_us_dicom(path, frame_list, **dicom)
    return path


def write_sample(folder):
    pairs = list(beating(CYCLE_FRAMES, SAMPLE_DROPOUTS))
    return write_loop(folder, [f for f, _ in pairs], [m for _, m in pairs], jpeg=True,
                      jpeg_quality=SAMPLE_JPEG_QUALITY)
