"""The committed apical samples (apical_view.py), under OUT/apical:

- NAME.png, NAME.json and NAME.labels.png for each way the library takes on
  these views, at two frame sizes: method A's outflow-tract and wall-line
  ways on the five-chamber view, method B's outflow-tract way and its
  septum way (wall route) on the long-axis view;
- cine/loop.dcm, one beat of the five-chamber view as a multi-frame
  ultrasound DICOM file, with its label maps cine/labels/NNN.png and its
  DICOM segmentation cine/loop.seg.dcm;
- pw/NAME.dcm, pulsed-wave captures (see pw_capture.py) with their label
  maps pw/NAME.labels.png.
"""
import copy
import json
import math
import os

import cv2
import pydicom
from pydicom.uid import DeflatedExplicitVRLittleEndian

import apical_view as av
import cine_loop
import dicom_writer
import pw_capture
import seg_writer
import view
from apical_view import AORTIC_SINUS, ANTERIOR_SEPTUM, LEAFLET, LVOT, MITRAL_VALVE, SEPTUM

# The long-axis heart of these samples: its tract leans 12 degrees off the
# beam and its aortic root sits 1 cm to the septal side, as the root of an
# older heart often does.
LONG_AXIS = copy.copy(av.LONG_AXIS)
LONG_AXIS.tilt, LONG_AXIS.root_tilt, LONG_AXIS.root_shift = 12.0, -60.0, -1.0


def _five_chamber(root_tilt, root_shift):
    layout = copy.copy(av.FIVE_CHAMBER)
    layout.root_tilt, layout.root_shift = root_tilt, root_shift
    return layout


SIZES = ((800, 600), (1024, 768))
# name: (layout, labels, {frame size: (cm per pixel or None for the fan's
# fill, depth in cm)}, purpose). The wall-line way sets its gate on the line
# of the aortic wall's rectangle at a place that follows the frame's pixel
# count rather than the anatomy, so its two hearts are drawn 20 cm deep and
# their roots set where that place falls inside the tract.
SAMPLES = {
    "a5c_lvot": (lambda size: av.FIVE_CHAMBER, (SEPTUM, LEAFLET, LVOT, AORTIC_SINUS), {},
                 "apical five-chamber, method A, outflow-tract way: gate in the LVOT"),
    "a5c_wall_line": (lambda size: _five_chamber(-3.0, 0.5) if size == (800, 600) else _five_chamber(3.0, 0.0),
                      (SEPTUM, LEAFLET, AORTIC_SINUS, MITRAL_VALVE),
                      {(800, 600): (None, 20.0), (1024, 768): (0.036, 20.0)},
                      "apical five-chamber, method A, wall-line way (no LVOT): gate at the valve"),
    "alax_lvot": (lambda size: LONG_AXIS, (LEAFLET, LVOT, AORTIC_SINUS, ANTERIOR_SEPTUM), {},
                  "apical long-axis, method B, outflow-tract way: gate in the LVOT"),
    "alax_septum": (lambda size: LONG_AXIS, (LEAFLET, AORTIC_SINUS, ANTERIOR_SEPTUM), {},
                    "apical long-axis, method B, septum way, wall route (no LVOT): gate in the LVOT"),
}
VIEW_TEXT = {"apical five-chamber": "A5C", "apical long-axis": "A3C/ALAX"}


def sample_name(name, size):
    return f"{name}_{size[0]}x{size[1]}"


# cm per pixel of the 16 cm fan at each frame size.
PIXEL_SPACING = {(800, 600): 0.03, (1024, 768): 0.025}


def frame_of(name, size):
    ps, depth = SAMPLES[name][2].get(size, (PIXEL_SPACING[size], av.DEPTH_CM))
    return av.Frame(*size, ps=ps, depth=depth)


def burnt_in_text(layout, frame, extra=""):
    return ["orbelin synthetic", f"{frame.depth:g} cm", f"{VIEW_TEXT[layout.name]} {extra}".strip(), "HR 60 bpm"]


def structures_doc(label_image, labels, ps, purpose=None):
    doc = {} if purpose is None else {"purpose": purpose}
    doc["pixel_spacing"] = ps
    doc["structures"] = [{"label": label, "points": view.outline(label_image, label)} for label in sorted(labels)]
    return doc


def write_stills(out):
    listing = []
    for seed, (name, (layout_at, labels, _, purpose)) in enumerate(SAMPLES.items()):
        for size in SIZES:
            layout, frame = layout_at(size), frame_of(name, size)
            shapes = av.shapes(layout)
            base = os.path.join(out, sample_name(name, size))
            cv2.imwrite(base + ".png", av.render(frame, shapes, 200 + seed, burnt_in_text(layout, frame), 0.2))
            label_image = av.label_map(frame, shapes, labels)
            cv2.imwrite(base + ".labels.png", label_image)
            with open(base + ".json", "w") as f:
                json.dump(structures_doc(label_image, labels, frame.ps, purpose), f, separators=(",", ":"))
                f.write("\n")
            listing.append(f"{sample_name(name, size)}.png {sample_name(name, size)}.json")
    with open(os.path.join(out, "samples.list"), "w") as f:
        f.write("# FRAME STRUCTURES, relative to this list\n" + "\n".join(listing) + "\n")


# One beat of the five-chamber view: systole is the first third; the valve
# plane moves this far toward the apex at its peak, and the tract widens by
# this share.
LOOP_FRAMES = 16
LOOP_SIZE = (800, 600)
LOOP_LABELS = (SEPTUM, LEAFLET, LVOT, AORTIC_SINUS)
VALVE_PLANE_TRAVEL_CM = 1.0
TRACT_WIDENING = 0.1
# The segmentation loses the leaflet and the aortic wall in frame 10 (two
# structures: refused) and all but the tract in frame 14 (no method: not placed).
LOOP_DROPOUTS = {9: (SEPTUM, LVOT), 13: (LVOT,)}
LOOP_SEGMENTS = [
    (1, "Basal interventricular septum", ("589001", "SCT", "Interventricular septum")),
    (2, "AML", None),
    (3, "LVOT", ("13418002", "SCT", "Left ventricle outflow tract")),
    (4, "Aortic root wall", ("81128002", "SCT", "Sinus of Valsalva")),  # found by its code
]
LOOP_SEGMENT_OF_LABEL = {SEPTUM: 1, LEAFLET: 2, LVOT: 3, AORTIC_SINUS: 4}


def systole(phase):
    return math.sin(phase * 3.0 * math.pi) if phase < 1.0 / 3.0 else 0.0


def loop_shapes(phase, layout=av.FIVE_CHAMBER):
    s = systole(phase)
    return av.shapes(layout, systole=s, base_shift=VALVE_PLANE_TRAVEL_CM * s, tract_scale=1.0 + TRACT_WIDENING * s)


def write_loop(out):
    folder = os.path.join(out, "cine")
    frame = av.Frame(*LOOP_SIZE, ps=PIXEL_SPACING[LOOP_SIZE])
    frames, maps = [], []
    for k in range(LOOP_FRAMES):
        phase = k / LOOP_FRAMES
        shapes = loop_shapes(phase)
        frames.append(av.render(frame, shapes, 300 + k, burnt_in_text(av.FIVE_CHAMBER, frame, f"{k + 1}/{LOOP_FRAMES}"),
                                phase))
        maps.append(av.label_map(frame, shapes, LOOP_DROPOUTS.get(k, LOOP_LABELS)))
    path = cine_loop.write_loop(folder, frames, maps, frame.ps, jpeg=True,
                                jpeg_quality=cine_loop.SAMPLE_JPEG_QUALITY,
                                regions=[dicom_writer.region(0, 0, frame.width - 1, frame.height - 1, frame.ps,
                                                             reference=frame.apex)],
                                patient=("Synthetic^Apical", "SYNTHETIC-APICAL"))
    source = pydicom.dcmread(path, stop_before_pixels=True)
    seg = seg_writer.seg_dataset(source, LOOP_SEGMENTS,
                                 seg_writer.label_map_frames(maps, LOOP_SEGMENT_OF_LABEL,
                                                             list(range(1, LOOP_FRAMES + 1))),
                                 colours=seg_writer.structure_colours(LOOP_SEGMENT_OF_LABEL))
    # Deflated, as the other committed segmentations: a mask compresses well.
    seg.file_meta.TransferSyntaxUID = DeflatedExplicitVRLittleEndian
    seg.save_as(os.path.join(folder, "loop.seg.dcm"), write_like_original=False)


def write_samples(out):
    folder = os.path.join(out, "apical")
    os.makedirs(folder, exist_ok=True)
    write_stills(folder)
    write_loop(folder)
    pw_capture.write_captures(os.path.join(folder, "pw"))
