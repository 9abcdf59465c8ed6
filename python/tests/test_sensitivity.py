"""orbelin.sensitivity against orbelin-gate --sensitivity on the committed
apical samples (among them a wall-line frame whose gate one changed call
loses and another moves by more than the limit): the same calls, moves,
lost calls and warnings."""

import json
import os
import subprocess

import cv2
import numpy as np
import pytest

import orbelin

SAMPLES = os.environ["ORBELIN_SAMPLES"]
GATE = os.environ["ORBELIN_GATE"]
NAMES = [f"apical/{view}_{size}" for view in ("a5c_lvot", "a5c_wall_line", "alax_lvot", "alax_septum")
         for size in ("800x600", "1024x768")]


def inputs(name):
    with open(os.path.join(SAMPLES, name + ".json")) as f:
        doc = json.load(f)
    structures = [(s["label"], np.array(s["points"], np.int32).reshape(-1, 2)) for s in doc["structures"]]
    return cv2.imread(os.path.join(SAMPLES, name + ".png")), structures, doc["pixel_spacing"]


def tool_line(name, *args):
    # The tool is its own program: the sanitizer runtime this interpreter is preloaded with is not its own.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    p = subprocess.run([GATE, os.path.join(SAMPLES, name + ".png"), os.path.join(SAMPLES, name + ".json"),
                        "--sensitivity", *args], capture_output=True, text=True, timeout=120, env=env)
    assert p.returncode == 0, p.stderr
    return json.loads(p.stdout)


@pytest.mark.parametrize("name", NAMES)
def test_the_figures_are_the_tools(name):
    result, s = orbelin.sensitivity(*inputs(name), limit_mm=0.5)
    line = tool_line(name, "--sensitivity-limit-mm", "0.5")
    assert (result.x, result.y) == (line["x"], line["y"])
    t = line["checks"]["sensitivity"]
    assert (s.limit_mm, s.calls, s.placed, s.lost) == (t["limit_mm"], t["calls"], t["placed"], t["lost"])
    assert round(s.largest_displacement_mm, 2) == t["largest_displacement_mm"]
    assert (s.structure, s.label, s.change) == (t["structure"], t["label"], t["change"])
    assert [vars(c) for c in s.lost_calls] == t["lost_calls"]
    tool_warning = [(w["code"], w["message"]) for w in line["warnings"] if w["code"] == "gate_sensitive_to_outline"]
    assert ([s.warning] if s.warning else []) == tool_warning


def test_the_wall_line_frame_loses_its_gate_and_warns():
    _, s = orbelin.sensitivity(*inputs("apical/a5c_wall_line_1024x768"))
    assert s.lost == 1 and s.lost_calls[0].change == "grown" and s.largest_displacement_mm > 2
    assert s.warning[0] == "gate_sensitive_to_outline"


def test_no_gate_no_sensitivity_and_a_wrong_limit_is_refused():
    frame, structures, spacing = inputs("apical/a5c_lvot_800x600")
    result, s = orbelin.sensitivity(frame, structures[:2], spacing)
    assert not result.placed and s is None
    for limit in (0, -1, float("nan"), 1001):
        with pytest.raises(ValueError, match="limit_mm"):
            orbelin.sensitivity(frame, structures, spacing, limit_mm=limit)
