"""The gate's distance from the aortic valve along the flow: each committed
apical sample's, and outlines changed from them, to the number, where the
valve plane came from and the warning."""
import json
import os
import subprocess

import cv2
import numpy as np
import pytest

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
MEETS = "where the outflow tract's outline meets the aortic root's"
ROOT_END = "the aortic root's ventricular end"


def structures_of(name):
    with open(os.path.join(SAMPLES, "apical", name + ".json")) as f:
        sample = json.load(f)
    return sample["pixel_spacing"], [(s["label"], s["points"]) for s in sample["structures"]]


def centre(points):
    m = cv2.moments(np.array(points, np.int32))
    return np.array([m["m10"] / m["m00"], m["m01"] / m["m00"]])


def as_drawn(structures):
    return structures


def tract_stretched(k):
    """The tract drawn k times as long toward the apex, its valve end kept
    (along the flow from its centre to the root's, as the check's)."""
    def change(structures):
        s = dict(structures)
        u = centre(s[4]) - centre(s[3])
        u /= np.hypot(*u)
        p = np.array(s[3], float)
        along = p @ u
        moved = p - np.outer((k - 1) * (along.max() - along), u)
        return [(label, np.rint(moved).astype(int).tolist() if label == 3 else points)
                for label, points in structures]
    return change


def root_as_mitral_valve(structures):  # the structures are still four, but none is the root
    return [(9 if label == 4 else label, points) for label, points in structures]


# sample, change, the distance (mm, to 0.01), the outlines that gave the
# valve plane, the warning's words for where the gate lies (None: no warning)
# and the tool's arguments after the files.
CASES = {
    "five-chamber, outflow-tract way": ("a5c_lvot_800x600", as_drawn, 8.74, MEETS, None),
    "five-chamber, outflow-tract way, 1024 x 768": ("a5c_lvot_1024x768", as_drawn, 8.83, MEETS, None),
    "long-axis, outflow-tract way": ("alax_lvot_800x600", as_drawn, 10.24, MEETS, None),
    "long-axis, septum way": ("alax_septum_800x600", as_drawn, 6.19, ROOT_END, None),
    # The wall-line way sets its gate on the root's own edge, the valve's line.
    "five-chamber, wall-line way": ("a5c_wall_line_800x600", as_drawn, -0.93, ROOT_END, "past the aortic valve"),
    "five-chamber, wall-line way, 1024 x 768": ("a5c_wall_line_1024x768", as_drawn, 0.43, ROOT_END,
                                                "from the aortic valve, where the flow speeds up"),
    "the tract drawn twice as long": ("a5c_lvot_800x600", tract_stretched(2.0), 18.7, MEETS,
                                      "from the aortic valve, deep in the ventricle"),
    "the tract drawn a third as long": ("a5c_lvot_800x600", tract_stretched(1 / 3), 2.09, MEETS,
                                        "from the aortic valve, where the flow speeds up"),
    "no aortic root": ("a5c_lvot_800x600", root_as_mitral_valve, None, None, None),
    # 12.35 mm: past the 12 that half the default 4 mm volume allows, within a 5 mm volume's 12.5.
    "the tract 1.38 times as long": ("a5c_lvot_800x600", tract_stretched(1.38), 12.35, MEETS,
                                 "from the aortic valve, deep in the ventricle"),
    "the tract 1.38 times as long, a 5 mm sample volume": ("a5c_lvot_800x600", tract_stretched(1.38), 12.35, MEETS,
                                                        None, "--gate-length-mm", 5),
}


@pytest.mark.parametrize("what", list(CASES))
def test_the_gate_s_distance_from_the_valve(what, tmp_path):
    name, change, distance, source, where, *args = CASES[what]
    spacing, structures = structures_of(name)
    (tmp_path / "s.json").write_text(json.dumps(
        {"pixel_spacing": spacing, "structures": [{"label": l, "points": p} for l, p in change(structures)]}))
    p = subprocess.run([GATE, os.path.join(SAMPLES, "apical", name + ".png"), tmp_path / "s.json", *map(str, args)],
                       capture_output=True, text=True, timeout=120)
    line = json.loads(p.stdout)
    assert line["placed"], p.stderr
    checks = line["checks"]
    assert (checks["valve_distance_mm"], checks["valve_from"]) == (distance, source)
    said = [w["message"] for w in line["warnings"] if w["code"] == "valve_distance_off"]
    if where is None:
        assert said == []
        return
    assert len(said) == 1 and said[0].startswith(f"The gate lies {abs(distance):.1f} mm {where}"), said
    assert f"orbelin-gate: warning: valve_distance_off: {said[0]}" in p.stderr
