"""The synthetic parasternal long-axis view: its shapes, the speckled sector
they are painted into, their label map, and outlines traced from it.

Each frame is a speckled ultrasound sector with bright walls and dark blood
pools. The structures are painted into a label map, as a segmentation model
gives them (where shapes overlap, the smaller one wins), and each outline is
traced from that map exactly as orbelin-gate and the Python binding trace a
label map, so a sample's JSON and its label map hand the library the same
points. The still samples (make_samples.py) and the cine loops (cine_loop.py)
are drawn from it.
"""
import math

import cv2
import numpy as np

WIDTH, HEIGHT = 640, 480
# Centimetres per pixel: the sector is about 15 cm deep over the 480 rows.
PIXEL_SPACING = 0.031
APEX = (WIDTH // 2, 0)
SECTOR_HALF_ANGLE = 45.0  # degrees either side of straight down
SECTOR_RADIUS = 490

TISSUE, BLOOD, WALL = 70.0, 12.0, 205.0
SPECKLE_BLUR = 3



def ellipse(cx, cy, ax, ay, angle):
    return [tuple(map(float, p)) for p in cv2.ellipse2Poly((cx, cy), (ax, ay), angle, 0, 360, 6)]


def curve(p0, p1, p2, t0=0.0, t1=1.0, steps=24):
    """Points of the quadratic Bezier curve p0-p1-p2 from t0 to t1."""
    pts = []
    for i in range(steps + 1):
        t = t0 + (t1 - t0) * i / steps
        pts.append(tuple((1 - t) ** 2 * a + 2 * (1 - t) * t * b + t ** 2 * c for a, b, c in zip(p0, p1, p2)))
    return pts


def band(path, half):
    """A wall of thickness 2 * half along a path."""
    left, right = [], []
    for i, (x, y) in enumerate(path):
        (xa, ya), (xb, yb) = path[max(i - 1, 0)], path[min(i + 1, len(path) - 1)]
        d = math.hypot(xb - xa, yb - ya)
        nx, ny = -(yb - ya) / d, (xb - xa) / d
        left.append((x + nx * half, y + ny * half))
        right.append((x - nx * half, y - ny * half))
    return left + right[::-1]


# Shapes of a parasternal long-axis view, in pixels (x right, y down): the
# right ventricle on top, the septum below it, the left ventricle on the left
# opening through the outflow tract into the aortic root on the right, and
# the left atrium below the root.
SEPTUM_LINE = ((100, 150), (260, 130), (425, 172))
RV_CAVITY = ellipse(330, 92, 150, 28, 5)
SEPTUM = band(curve(*SEPTUM_LINE), 17)
BASAL_SEPTUM = band(curve(*SEPTUM_LINE, t0=0.55), 17)
LV_ANTERIOR_WALL = band(curve(*SEPTUM_LINE, t1=0.45), 17)
LV_CAVITY = ellipse(225, 256, 118, 68, 8)
LV_POSTERIOR_WALL = band(curve((110, 338), (260, 366), (400, 332)), 17)
LVOT = [(334, 196), (420, 194), (428, 250), (340, 256)]
AORTIC_ROOT = ellipse(505, 238, 80, 70, -4)  # outer edge of the walls
AORTIC_LUMEN = ellipse(505, 238, 62, 52, -4)
MITRAL_LEAFLET = band(curve((430, 268), (390, 282), (330, 310)), 5)
MITRAL_VALVE = ellipse(380, 292, 62, 26, -20)
LA_CAVITY = ellipse(515, 372, 70, 46, 0)
LA_ANTERIOR_WALL = band(curve((440, 318), (515, 330), (590, 316)), 7)
INTERATRIAL_SEPTUM = band(curve((450, 430), (520, 438), (585, 428)), 7)

# The view turns about the outflow tract as the probe is tilted, and sits
# left of where it was drawn so that the aortic root stays inside the sector.
PIVOT = (380.0, 225.0)
SHIFT = (-36.0, 8.0)

SHAPES = {
    "rv_cavity": RV_CAVITY, "septum": SEPTUM, "basal_septum": BASAL_SEPTUM,
    "lv_anterior_wall": LV_ANTERIOR_WALL, "lv_cavity": LV_CAVITY,
    "lv_posterior_wall": LV_POSTERIOR_WALL, "lvot": LVOT, "aortic_root": AORTIC_ROOT,
    "aortic_lumen": AORTIC_LUMEN, "mitral_leaflet": MITRAL_LEAFLET, "mitral_valve": MITRAL_VALVE,
    "la_cavity": LA_CAVITY, "la_anterior_wall": LA_ANTERIOR_WALL,
    "interatrial_septum": INTERATRIAL_SEPTUM,
}
WALLS = ("septum", "lv_posterior_wall", "aortic_root", "mitral_leaflet",
         "la_anterior_wall", "interatrial_septum", "lv_anterior_wall")
POOLS = ("rv_cavity", "lv_cavity", "lvot", "aortic_lumen", "la_cavity")

OUTLINES = {
    1: "basal_septum",
    2: "mitral_leaflet",
    3: "lvot",
    4: "aortic_root",
    5: "interatrial_septum",
    6: "basal_septum",
    7: "lv_anterior_wall",
    8: "la_anterior_wall",
    9: "mitral_valve",
}

# name: (labels outlined, tilt of the view, what the library is meant to do)


def tilted(points, tilt, shift=SHIFT):
    """The polygon turned by `tilt` degrees about the pivot (positive: clockwise
    on screen), then moved by `shift`."""
    a = math.radians(tilt)
    px, py = PIVOT
    dx, dy = shift
    return [(px + dx + (x - px) * math.cos(a) - (y - py) * math.sin(a),
             py + dy + (x - px) * math.sin(a) + (y - py) * math.cos(a)) for x, y in points]


def polygon_mask(points, pose):
    """`pose` turns drawn coordinates into frame coordinates: a tilt in degrees, or a function."""
    placed = pose(points) if callable(pose) else tilted(points, pose)
    mask = np.zeros((HEIGHT, WIDTH), np.uint8)
    cv2.fillPoly(mask, [np.round(np.array(placed)).astype(np.int32)], 255)
    return mask


def sector_mask():
    mask = np.zeros((HEIGHT, WIDTH), np.uint8)
    cv2.ellipse(mask, APEX, (SECTOR_RADIUS, SECTOR_RADIUS), 90.0,
                -SECTOR_HALF_ANGLE, SECTOR_HALF_ANGLE, 255, -1)
    return mask


def render(seed, pose, shapes=SHAPES):
    """The grey frame: tissue, walls and blood painted, then multiplicative speckle."""
    rng = np.random.default_rng(seed)
    echo = np.full((HEIGHT, WIDTH), TISSUE, np.float32)
    for name in WALLS:
        echo[polygon_mask(shapes[name], pose) > 0] = WALL
    for name in POOLS:
        echo[polygon_mask(shapes[name], pose) > 0] = BLOOD
    # The leaflet crosses the dark pools and stays bright over them.
    echo[polygon_mask(shapes["mitral_leaflet"], pose) > 0] = WALL
    image = speckled(cv2.GaussianBlur(echo, (0, 0), 2.5), rng)
    image[sector_mask() == 0] = 0
    return np.clip(image, 0, 255).astype(np.uint8)


def speckled(echo, rng):
    """The echo amplitudes under multiplicative speckle, fading with depth."""
    height, width = echo.shape
    speckle = rng.rayleigh(1.0, (height, width)).astype(np.float32)
    speckle = cv2.blur(speckle, (SPECKLE_BLUR, SPECKLE_BLUR)) / 1.25
    ys = np.arange(height, dtype=np.float32)[:, None]
    return echo * speckle * (1.0 - 0.35 * ys / height)


def label_map(labels, pose, shapes=SHAPES):
    """Larger shapes first, so that a structure lying over another (the
    leaflet over the valve) keeps all of its pixels."""
    masks = {label: polygon_mask(shapes[OUTLINES[label]], pose) > 0 for label in labels}
    labels_image = np.zeros((HEIGHT, WIDTH), np.uint8)
    for label in sorted(labels, key=lambda l: -int(masks[l].sum())):
        labels_image[masks[label]] = label
    return labels_image


def outline(labels_image, label):
    """Every pixel of the outer contour of the label's largest 8-connected
    region; the library scores only outlines that are non-empty and inside
    the frame."""
    count, regions, stats, _ = cv2.connectedComponentsWithStats(
        (labels_image == label).astype(np.uint8), connectivity=8)
    if count < 2:
        raise ValueError(f"label {label} left the frame entirely")
    largest = 1 + int(np.argmax(stats[1:, cv2.CC_STAT_AREA]))
    contours, _ = cv2.findContours((regions == largest).astype(np.uint8), cv2.RETR_EXTERNAL,
                                   cv2.CHAIN_APPROX_NONE)
    return [[int(x), int(y)] for x, y in contours[0][:, 0, :]]
