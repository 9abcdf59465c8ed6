"""Pulsed-wave Doppler captures of the outflow tract, as a scanner stores
one: a single frame holding the 2-D apical view above and the spectral
Doppler strip below, each described by its own item of the Sequence of
Ultrasound Regions, with the sonographer's sample gate drawn on the 2-D
image and stored in Doppler Sample Volume X Position (0018,6039) and
Doppler Sample Volume Y Position (0018,603B).

Where those two numbers point, from the standard (PS3.3, US Region
Calibration Module, C.8.5.5; both Type 3, signed): on spectral regions,
"The system annotates the sample volume position on the 2D region and
specifies the location in Doppler Sample Volume X Position (0018,6039) and
Doppler Sample Volume Y Position (0018,603B)" (C.8.5.5.1.16, Figure C.8-2);
the module's positions on a 2-D region are displacements from that region's
reference pixel (the TM-line's, C.8.5.5.1.10: "The coordinate is defined as
the displacement, in pixels, from the Reference pixel"); and the reference
pixel "is the relative offset from the Region Location Min X0 (0018,6018)
and Region Location Min Y0 (0018,601A), not the image origin", for a 2-D
region "typically at the center of the transducer face" (C.8.5.5.1.16). So
the gate is written in the 2-D tissue region's own item, beside its
Reference Pixel X0/Y0 (the probe face, the fan's apex), and lies in the
frame at

    (Region Location Min X0 + Reference Pixel X0 + Doppler Sample Volume X Position,
     Region Location Min Y0 + Reference Pixel Y0 + Doppler Sample Volume Y Position).

The spectral region's item carries the Doppler calibration (time across in
seconds, velocity down in cm/s, its reference pixel at the time origin on
the baseline), the pulse repetition frequency and the correction angle.

The gate is where the guideline puts it (apical_view.guideline_gate: on the
tract's axis, 0.75 cm on the ventricular side of the annulus) moved by an
observer's scatter: a seeded normal offset with a standard deviation of
2 mm along the tract's axis and 1 mm across it. These spreads are this
generator's assumption of how far sonographers' placements differ, not a
published figure; the seed of each capture is in CAPTURES.
"""
import copy
import math
import os

import cv2
import numpy as np
from pydicom.sequence import Sequence

import apical_view as av
import dicom_writer

SIZE = (1024, 768)
VIEW_AT = (192, 0)  # the 2-D region's corner in the frame
VIEW_SIZE = (640, 480)
SPECTRUM = (32, 500, 991, 727)  # x0, y0, x1, y1 of the spectral region
SECONDS_PER_PIXEL = 0.003125  # three beats a second over 960 columns
CM_S_PER_PIXEL = 0.625  # velocity per row; rows grow downward, so the delta is negative
BASELINE_ROW = 40  # from the spectral region's top: flow away from the probe runs below it
PEAK_CM_S = 100.0  # LVOT peak velocity, normal adults 70 to 110 cm/s
PRF_HZ = 4000
JPEG_QUALITY = 85  # scanners store captures lossy; this keeps the committed ones small
SCATTER_ALONG_MM, SCATTER_ACROSS_MM = 2.0, 1.0
SAMPLE_VOLUME_MM = 4.0
DATA_PW = 3
SPATIAL_SPECTRAL = 3
UNITS_SECONDS, UNITS_CM_S = 4, 7

# name: (layout, labels, seed of the speckle and of the observer's scatter)
CAPTURES = {
    "a5c_pw_1": (av.FIVE_CHAMBER, (1, 2, 3, 4), 1),
    "a5c_pw_2": (av.FIVE_CHAMBER, (1, 2, 3, 4), 2),
    "a5c_pw_3": (av.FIVE_CHAMBER, (1, 2, 3, 4), 3),
    "alax_pw_1": ("long axis", (2, 3, 4, 6), 4),
    "alax_pw_2": ("long axis", (2, 3, 4, 6), 5),
    "alax_pw_3": ("long axis", (2, 3, 4, 6), 6),
}


def view_frame():
    return av.Frame(*VIEW_SIZE)


def sonographer_gate(layout, seed):
    """The gate in cm from the probe: the guideline's, moved by the observer's scatter."""
    rng = np.random.default_rng(seed)
    along, across = rng.normal(0.0, SCATTER_ALONG_MM / 10.0), rng.normal(0.0, SCATTER_ACROSS_MM / 10.0)
    up, toward_septum = layout.axis()
    gx, gy = av.guideline_gate(layout)
    return (gx + along * up[0] + across * toward_septum[0], gy + along * up[1] + across * toward_septum[1])


def sample_volume_position(frame, gate_cm):
    """Doppler Sample Volume X and Y Position: the gate's pixel in the 2-D
    region, less the region's reference pixel (the fan's apex)."""
    gx, gy = frame.px(gate_cm)
    rx, ry = (int(round(v)) for v in frame.apex)
    return int(round(gx)) - rx, int(round(gy)) - ry


def draw_gate(image, frame, position):
    """The beam line from the apex through the gate, dotted, and the sample
    volume's two bars across it, as a scanner draws them."""
    ax, ay = (int(round(v)) for v in frame.apex)
    gx, gy = ax + position[0], ay + position[1]
    length = math.hypot(gx - ax, gy - ay)
    ux, uy = (gx - ax) / length, (gy - ay) / length
    for t in range(0, int(frame.radius()), 8):
        p = (int(round(ax + ux * t)), int(round(ay + uy * t)))
        cv2.circle(image, p, 1, 235, -1)
    half = 0.5 * SAMPLE_VOLUME_MM / 10.0 / frame.ps
    bar = 0.3 / frame.ps
    for sign in (-1, 1):
        cx, cy = gx + sign * half * ux, gy + sign * half * uy
        cv2.line(image, (int(round(cx - bar * uy)), int(round(cy + bar * ux))),
                 (int(round(cx + bar * uy)), int(round(cy - bar * ux))), 250, 1, cv2.LINE_AA)


def spectrum(seed):
    """The spectral strip: outflow-tract ejection away from the probe, below the baseline."""
    x0, y0, x1, y1 = SPECTRUM
    width, height = x1 - x0 + 1, y1 - y0 + 1
    rng = np.random.default_rng(1000 + seed)
    strip = (rng.rayleigh(8.0, (height, width))).astype(np.float32)
    rows = np.arange(height, dtype=np.float32)[:, None]
    for column in range(width):
        t = (column * SECONDS_PER_PIXEL) % 1.0
        if 0.05 <= t <= 0.35:
            envelope = PEAK_CM_S * math.sin(math.pi * (t - 0.05) / 0.30) ** 0.8 / CM_S_PER_PIXEL
            depth = rows[:, 0] - BASELINE_ROW
            inside = (depth > 0) & (depth <= envelope)
            # Laminar flow: a bright band near the envelope, a darker window inside.
            strip[inside, column] += 90.0 + 110.0 * (depth[inside] / max(envelope, 1.0)) ** 3
    strip[BASELINE_ROW, :] = 160.0
    return np.clip(strip, 0, 255).astype(np.uint8)


def capture(layout, labels, seed):
    """(frame, label map, Sequence of Ultrasound Regions items, gate in frame pixels)."""
    frame = view_frame()
    shapes = av.shapes(layout)
    gate_cm = sonographer_gate(layout, seed)
    position = sample_volume_position(frame, gate_cm)
    view = av.render(frame, shapes, 500 + seed, ["orbelin synthetic", f"{frame.depth:g} cm", "PW LVOT", "HR 60 bpm"],
                     ecg=False)
    draw_gate(view, frame, position)
    image = np.zeros((SIZE[1], SIZE[0]), np.uint8)
    vx, vy = VIEW_AT
    image[vy:vy + VIEW_SIZE[1], vx:vx + VIEW_SIZE[0]] = view
    x0, y0, x1, y1 = SPECTRUM
    image[y0:y1 + 1, x0:x1 + 1] = spectrum(seed)
    av.draw_ecg(image, None, band=(y1 + 6, SIZE[1] - 4), beats=3)
    labels_image = np.zeros_like(image)
    labels_image[vy:vy + VIEW_SIZE[1], vx:vx + VIEW_SIZE[0]] = av.label_map(frame, shapes, labels)

    tissue = dicom_writer.region(vx, vy, vx + VIEW_SIZE[0] - 1, vy + VIEW_SIZE[1] - 1, frame.ps, reference=frame.apex)
    tissue.DopplerSampleVolumeXPosition, tissue.DopplerSampleVolumeYPosition = position
    doppler = dicom_writer.region(x0, y0, x1, y1, SECONDS_PER_PIXEL, -CM_S_PER_PIXEL, spatial=SPATIAL_SPECTRAL,
                                  data=DATA_PW, reference=(0, BASELINE_ROW))
    doppler.PhysicalUnitsXDirection, doppler.PhysicalUnitsYDirection = UNITS_SECONDS, UNITS_CM_S
    doppler.ReferencePixelPhysicalValueX, doppler.ReferencePixelPhysicalValueY = 0.0, 0.0
    doppler.PulseRepetitionFrequency = PRF_HZ
    doppler.DopplerCorrectionAngle = 0.0
    rx, ry = (int(round(v)) for v in frame.apex)
    gate_px = (vx + rx + position[0], vy + ry + position[1])
    return image, labels_image, [tissue, doppler], gate_px


def long_axis():
    import apical_samples
    return apical_samples.LONG_AXIS


def write_captures(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (layout, labels, seed) in CAPTURES.items():
        layout = long_axis() if layout == "long axis" else layout
        image, labels_image, regions, _ = capture(copy.copy(layout), labels, seed)
        ds = dicom_writer.us_dataset([image], regions=regions, patient=("Synthetic^Doppler", "SYNTHETIC-PW"),
                                     jpeg=True, jpeg_quality=JPEG_QUALITY)
        ds.SequenceOfUltrasoundRegions = Sequence(regions)
        ds.save_as(os.path.join(folder, name + ".dcm"), write_like_original=False)
        cv2.imwrite(os.path.join(folder, name + ".labels.png"), labels_image)
