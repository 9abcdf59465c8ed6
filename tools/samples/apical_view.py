"""Synthetic apical views of an adult heart, the views the gate is placed on:
the apical five-chamber view (method A's structures: basal interventricular
septum, LV outflow tract, aortic sinus outer wall, anterior mitral leaflet)
and the apical long-axis view (method B's: basal anterior septum, anterior
mitral leaflet, outflow tract, aortic sinus outer wall).

The probe sits at the apex of the fan, at the top of the frame; the outflow
tract runs from the left ventricle down to the aortic valve, so the beam
through the tract runs along the flow into the aortic root. Shapes are laid
out in centimetres from the probe face (x to the right, depth down) and
drawn at any pixel size; each frame is a speckled fan with bright walls and
dark blood, black outside the fan, with burnt-in text in the corners and an
ECG trace below the fan, as a scanner stores it.

Adult dimensions, from published echocardiographic reference values:
- "Recommendations for Cardiac Chamber Quantification by Echocardiography in
  Adults: An Update from the American Society of Echocardiography and the
  European Association of Cardiovascular Imaging" (2015): septal thickness
  0.6 to 1.0 cm in men (0.6 to 0.9 in women); LV length and the apical views'
  depth settings.
- "Recommendations on the Echocardiographic Assessment of Aortic Valve
  Stenosis: A Focused Update from the European Association of Cardiovascular
  Imaging and the American Society of Echocardiography" (2017): the LVOT
  diameter measured in mid-systole (normal adults about 1.8 to 2.4 cm), and
  the pulsed-wave sample volume placed in the LVOT from the apical
  five-chamber or long-axis view, 0.5 to 1.0 cm on the ventricular side of
  the valve, on the tract's axis, where the flow is laminar.
- "Recommendations for Quantification of Doppler Echocardiography: A Report
  from the Doppler Quantification Task Force of the Nomenclature and
  Standards Committee of the American Society of Echocardiography" (2002):
  the sample volume's length (3 to 5 mm) and the beam aligned with the flow.
- "Echocardiography in aortic diseases: EAE recommendations for clinical
  practice" (2010): the aortic root at the sinuses of Valsalva about 2.9 to
  3.7 cm across in adults, wider than the annulus.
With the fan opened to 80 degrees and 16 cm deep (20 cm for two of the
samples), the aortic annulus lies 12.5 cm (five-chamber) and 13 cm (long
axis) from the probe at end-diastole, within the 12 to 16 cm an adult apical
window gives; the loop's valve plane comes 1 cm nearer at the height of
systole, as the base descends toward the apex.

Labels are the library's structure ids (include/orbelin.h). Each sample's
outlines are traced from its label map as orbelin-gate traces a label map.
"""
import math

import cv2
import numpy as np

import view

SEPTUM, LEAFLET, LVOT, AORTIC_SINUS, INTERATRIAL_SEPTUM, ANTERIOR_SEPTUM = 1, 2, 3, 4, 5, 6
MITRAL_VALVE = 9

FAN_DEGREES = 80.0
DEPTH_CM = 16.0
LVOT_DIAMETER_CM = 2.1
SEPTUM_THICKNESS_CM = 1.0
SINUS_DIAMETER_CM = 3.3
SINUS_HEIGHT_CM = 2.2
LEAFLET_LENGTH_CM = 2.3
LEAFLET_THICKNESS_CM = 0.3
# How far toward the apex the outlined tract reaches from the annulus: the
# model outlines the tract's last two centimetres before the valve.
TRACT_LENGTH_CM = 2.0
# The guideline gate: on the tract's axis, this far on the ventricular side
# of the annulus (the middle of the 0.5 to 1.0 cm the guideline gives).
GUIDELINE_GATE_CM = 0.75

TISSUE, BLOOD, WALL = 70.0, 10.0, 205.0
# The band below the fan that holds the ECG trace, as a share of the frame height.
ECG_BAND = 0.1


class Layout:
    """One view's geometry, in cm from the probe face: `annulus` the aortic
    annulus's centre, `tilt` the tract axis's angle from straight down
    (positive: the tract's ventricular end lies to the right of its valve
    end), `septum_side` -1 when the septum lies left of the tract;
    `root_tilt` turns the aortic root's ellipse (degrees) and `root_shift`
    moves it across the tract, away from the septum (cm)."""

    def __init__(self, name, annulus, tilt, septum_side, root_tilt=0.0, root_shift=0.0):
        self.name, self.annulus, self.tilt = name, annulus, tilt
        self.septum_side, self.root_tilt, self.root_shift = septum_side, root_tilt, root_shift

    def axis(self):
        """Unit vector along the tract from the valve toward the apex, and its normal toward the septum."""
        a = math.radians(self.tilt)
        return (math.sin(a), -math.cos(a)), (self.septum_side * math.cos(a), self.septum_side * math.sin(a))


FIVE_CHAMBER = Layout("apical five-chamber", (0.35, 12.5), 7.0, -1)
LONG_AXIS = Layout("apical long-axis", (-0.45, 13.0), -9.0, +1)


def _add(p, *terms):
    x, y = p
    for k, (dx, dy) in terms:
        x, y = x + k * dx, y + k * dy
    return (x, y)


def _line(p, q, steps=24):
    return [(p[0] + (q[0] - p[0]) * i / steps, p[1] + (q[1] - p[1]) * i / steps) for i in range(steps + 1)]


def _ellipse(centre, ax, ay, angle, steps=72):
    a = math.radians(angle)
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        x, y = ax * math.cos(t), ay * math.sin(t)
        pts.append((centre[0] + x * math.cos(a) - y * math.sin(a), centre[1] + x * math.sin(a) + y * math.cos(a)))
    return pts


def shapes(layout, systole=1.0, base_shift=0.0, tract_scale=1.0):
    """The view's shapes in cm. `systole` (0 to 1) closes the leaflet against
    the tract; `base_shift` moves the valve plane, and every shape drawn from
    it, that many cm toward the probe; `tract_scale` widens the tract."""
    up, across = layout.axis()
    down = (-up[0], -up[1])
    side = (-across[0], -across[1])  # from the axis toward the leaflet
    annulus = _add(layout.annulus, (base_shift, up))
    half = 0.5 * LVOT_DIAMETER_CM * tract_scale
    top = _add(annulus, (TRACT_LENGTH_CM, up))
    s = {}
    # The outflow tract the model outlines: the last TRACT_LENGTH_CM before the valve.
    s["lvot"] = [_add(top, (half, across)), _add(top, (half, side)),
                 _add(annulus, (half, side)), _add(annulus, (half, across))]
    # The whole tract, up into the ventricle, where a gate counts as "in the tract".
    deep_top = _add(annulus, (3.5, up))
    s["tract"] = [_add(deep_top, (half, across)), _add(deep_top, (half, side)),
                  _add(annulus, (half, side)), _add(annulus, (half, across))]

    # The septum runs from near the apex down beside the tract to the annulus;
    # its basal part, the last 3 cm, borders the tract.
    septum_half = 0.5 * SEPTUM_THICKNESS_CM
    septum_axis_offset = half + septum_half
    septum_base = _add(annulus, (septum_axis_offset, across), (0.2, down))
    septum_basal_top = _add(septum_base, (3.2, up))
    s["septum"] = view.band(_line(_add(septum_basal_top, (5.5, up), (0.8, side)), septum_basal_top), septum_half)
    s["basal_septum"] = view.band(_line(septum_basal_top, septum_base), septum_half)

    # The leaflet hangs from the annulus on the tract's far side: against the
    # tract in systole, swung toward the apex and the septum in diastole.
    hinge = _add(annulus, (half + 0.1, side))
    # Leaning 20 degrees off the tract's axis toward the mitral side in
    # systole, so that it lines the tract; up to 15 degrees toward the
    # septum as it opens in diastole.
    lean = math.radians(20.0 - 35.0 * (1.0 - systole))
    direction = (up[0] * math.cos(lean) + side[0] * math.sin(lean), up[1] * math.cos(lean) + side[1] * math.sin(lean))
    tip = _add(hinge, (LEAFLET_LENGTH_CM, direction))
    s["leaflet"] = view.band(_line(hinge, tip), 0.5 * LEAFLET_THICKNESS_CM)
    # The mitral orifice beyond the leaflet, on the far side from the septum.
    mv_centre = _add(hinge, (1.6, side), (0.9, up))
    s["mitral_valve"] = _ellipse(mv_centre, 1.5, 0.7, math.degrees(math.atan2(side[1], side[0])))

    # The aortic root below the annulus: the sinuses bulge wider than the tract.
    root_centre = _add(annulus, (0.5 * SINUS_HEIGHT_CM, down), (layout.root_shift, side))
    root_angle = math.degrees(math.atan2(side[1], side[0])) + layout.root_tilt
    s["aortic_sinus"] = _ellipse(root_centre, 0.5 * SINUS_DIAMETER_CM + 0.15, 0.5 * SINUS_HEIGHT_CM + 0.15, root_angle)
    s["aortic_lumen"] = _ellipse(root_centre, 0.5 * SINUS_DIAMETER_CM - 0.1, 0.5 * SINUS_HEIGHT_CM - 0.1, root_angle)
    aorta_top = _add(annulus, (SINUS_HEIGHT_CM - 0.2, down))
    s["ascending_aorta"] = [_add(aorta_top, (1.3, across)), _add(aorta_top, (1.3, side)),
                            _add(aorta_top, (1.3, side), (3.0, down)), _add(aorta_top, (1.3, across), (3.0, down))]

    # Cavities: the left ventricle above the valves, the right ventricle
    # beyond the septum (five-chamber only), the atria below.
    lv_centre = _add(annulus, (4.2, up), (1.3, side))
    s["lv_cavity"] = _ellipse(lv_centre, 2.4, 4.6, layout.tilt)
    if layout is FIVE_CHAMBER:
        rv_centre = _add(annulus, (4.5, up), (3.0, across))
        s["rv_cavity"] = _ellipse(rv_centre, 1.5, 3.8, layout.tilt + 8.0)
        ra_centre = _add(annulus, (2.2, down), (3.0, across))
        s["ra_cavity"] = _ellipse(ra_centre, 1.6, 1.9, 0.0)
    la_centre = _add(annulus, (2.2, down), (3.3, side))
    s["la_cavity"] = _ellipse(la_centre, 1.9, 2.1, 0.0)
    ias_top = _add(annulus, (0.9, down), (1.4, across if layout is FIVE_CHAMBER else side))
    s["interatrial_septum"] = view.band(_line(ias_top, _add(ias_top, (3.2, down), (0.4, side))), 0.25)
    return s


WALLS = ("septum", "basal_septum", "aortic_sinus", "leaflet", "interatrial_septum")
POOLS = ("tract", "lv_cavity", "rv_cavity", "ra_cavity", "la_cavity", "lvot", "aortic_lumen", "ascending_aorta")

# Label id -> shape, per view.
OUTLINES = {
    SEPTUM: "basal_septum", ANTERIOR_SEPTUM: "basal_septum", LEAFLET: "leaflet", LVOT: "lvot",
    AORTIC_SINUS: "aortic_sinus", INTERATRIAL_SEPTUM: "interatrial_septum", MITRAL_VALVE: "mitral_valve",
}


class Frame:
    """A frame size and the fan's place in it: `ps` cm per pixel, the probe
    at `apex` (pixels), the fan `depth` cm deep."""

    def __init__(self, width, height, ps=None, apex=None, depth=DEPTH_CM, offset=(0, 0)):
        self.width, self.height, self.depth = width, height, depth
        top = max(4, round(0.02 * height))
        self.ps = ps if ps is not None else depth / (height * (1.0 - ECG_BAND) - top)
        self.apex = apex if apex is not None else (width / 2.0, float(top))
        self.offset = offset

    def px(self, p):
        return (self.apex[0] + p[0] / self.ps, self.apex[1] + p[1] / self.ps)

    def cm(self, p):
        return ((p[0] - self.apex[0]) * self.ps, (p[1] - self.apex[1]) * self.ps)

    def radius(self):
        return self.depth / self.ps


def polygon_mask(frame, points_cm):
    mask = np.zeros((frame.height, frame.width), np.uint8)
    cv2.fillPoly(mask, [np.round(np.array([frame.px(p) for p in points_cm])).astype(np.int32)], 255)
    return mask


def sector_mask(frame):
    mask = np.zeros((frame.height, frame.width), np.uint8)
    r = int(round(frame.radius()))
    centre = (int(round(frame.apex[0])), int(round(frame.apex[1])))
    cv2.ellipse(mask, centre, (r, r), 90.0, -FAN_DEGREES / 2, FAN_DEGREES / 2, 255, -1)
    return mask


def render(frame, shape_set, seed, texts=(), ecg_phase=None, ecg=True):
    """The grey frame: tissue, walls and blood, multiplicative speckle, black
    outside the fan, then the burnt-in text and the ECG trace."""
    rng = np.random.default_rng(seed)
    h, w = frame.height, frame.width
    echo = np.full((h, w), TISSUE, np.float32)
    for name in WALLS:
        if name in shape_set:
            echo[polygon_mask(frame, shape_set[name]) > 0] = WALL
    for name in POOLS:
        if name in shape_set:
            echo[polygon_mask(frame, shape_set[name]) > 0] = BLOOD
    echo[polygon_mask(frame, shape_set["leaflet"]) > 0] = WALL
    image = view.speckled(cv2.GaussianBlur(echo, (0, 0), max(1.0, 0.06 / frame.ps)), rng)
    image[sector_mask(frame) == 0] = 0
    image = np.clip(image, 0, 255).astype(np.uint8)
    scale = max(0.35, h / 1400.0)
    line = int(round(26 * scale / 0.5))
    for i, text in enumerate(texts):
        left = i % 2 == 0
        size, _ = cv2.getTextSize(text, cv2.FONT_HERSHEY_SIMPLEX, scale, 1)
        x = 6 if left else w - size[0] - 6
        y = line * (1 + i // 2)
        cv2.putText(image, text, (x, y), cv2.FONT_HERSHEY_SIMPLEX, scale, 200, 1, cv2.LINE_AA)
    if ecg:
        draw_ecg(image, ecg_phase)
    return image


def ecg_wave(t):
    """One beat of a schematic ECG at phase t (0 to 1, QRS at 0): millivolt-like units."""
    def bump(centre, width, height):
        return height * math.exp(-((t - centre) / width) ** 2)
    return (bump(0.0, 0.012, 1.0) + bump(1.0, 0.012, 1.0) - bump(0.03, 0.01, 0.25) - bump(0.97, 0.01, 0.2)
            + bump(0.3, 0.05, 0.3) + bump(0.85, 0.035, 0.15))


def draw_ecg(image, phase, band=None, beats=2):
    """`beats` beats of ECG across `band` (top, bottom rows; default: the band
    below the fan), and a marker at `phase` of the last beat (None: no marker)."""
    h, w = image.shape[:2]
    top, bottom = band or (int(h * (1.0 - ECG_BAND)) + 2, h - 2)
    mid, amp = top + int(0.6 * (bottom - top)), 0.45 * (bottom - top)
    beat = 0.9 * w / beats
    pts = []
    for x in range(int(0.05 * w), int(0.95 * w)):
        t = ((x - 0.05 * w) / beat) % 1.0
        pts.append((x, int(round(mid - amp * ecg_wave(t)))))
    cv2.polylines(image, [np.array(pts, np.int32)], False, 170, 1, cv2.LINE_AA)
    if phase is not None:
        x = int(0.05 * w + beat * (beats - 1 + phase))
        cv2.line(image, (x, top), (x, bottom), 230, 1)


def label_map(frame, shape_set, labels):
    """Larger shapes first, so that a structure lying over another keeps all of its pixels."""
    masks = {label: polygon_mask(frame, shape_set[OUTLINES[label]]) > 0 for label in labels}
    image = np.zeros((frame.height, frame.width), np.uint8)
    for label in sorted(labels, key=lambda l: -int(masks[l].sum())):
        image[masks[label]] = label
    return image


def guideline_gate(layout, base_shift=0.0):
    """Where a sonographer puts the PW gate, in cm: on the tract's axis,
    GUIDELINE_GATE_CM on the ventricular side of the annulus."""
    up, _ = layout.axis()
    return _add(layout.annulus, (base_shift + GUIDELINE_GATE_CM, up))


def annulus(layout, base_shift=0.0):
    up, _ = layout.axis()
    return _add(layout.annulus, (base_shift, up))
