"""orbelin-gate --sensitivity: the call made again with each outline grown,
shrunk and shifted by one pixel. Frames made here on the committed apical
five-chamber frame, whose outlines are rectangles chosen so that the gate's
move under each change can be worked out: the outflow-tract way puts the
gate at the tract's bounding-rectangle centre plus (-4, 5) pixels,
truncated, and no other structure moves it."""
import json
import os
import subprocess

import pytest

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
FRAME = os.path.join(SAMPLES, "apical", "a5c_lvot_800x600.png")
SPACING = 0.03  # cm per pixel: one pixel is 0.3 mm


def rectangle(x0, y0, x1, y1):
    return [[x0, y0], [x1, y0], [x1, y1], [x0, y1]]


def sample_outline(label):
    with open(os.path.join(SAMPLES, "apical", "a5c_lvot_800x600.json")) as f:
        return next(s["points"] for s in json.load(f)["structures"] if s["label"] == label)


# The tract's pixels span x 400-441 and y 370-411: its centre (420.5, 390.5)
# gives the gate (416, 395). Grown or shrunk, the centre stays; shifted by a
# pixel, it and the gate move by one pixel: 0.3 mm, the largest move.
TRACT = {"label": 3, "points": rectangle(400, 370, 441, 411)}
SEPTUM = {"label": 1, "points": sample_outline(1)}
LEAFLET = {"label": 2, "points": sample_outline(2)}
WALL = {"label": 4, "points": sample_outline(4)}
# Two pixels thick: shrinking leaves nothing of it.
THIN_LEAFLET = {"label": 2, "points": rectangle(450, 380, 480, 381)}


def run(*args):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=120)


def gate(tmp_path, structures, *args, status=0):
    doc = tmp_path / "structures.json"
    doc.write_text(json.dumps({"pixel_spacing": SPACING, "structures": structures}))
    p = run(FRAME, doc, *args)
    assert p.returncode == status, p.stderr
    return json.loads(p.stdout), p.stderr


def codes(line):
    return [w["code"] for w in line["warnings"]]


def test_the_structure_that_decides_the_gate_is_named_with_its_move(tmp_path):
    line, _ = gate(tmp_path, [SEPTUM, LEAFLET, TRACT, WALL], "--sensitivity")
    assert (line["x"], line["y"], line["way"]) == (416, 395, "outflow-tract way")
    s = line["checks"]["sensitivity"]
    assert s == {"limit_mm": 2, "calls": 24, "placed": 24, "lost": 0, "largest_displacement_mm": 0.3,
                 "structure": "LV outflow tract", "label": 3, "change": "shifted left", "lost_calls": []}
    assert "gate_sensitive_to_outline" not in codes(line)


@pytest.mark.parametrize("limit, warns", [(0.29, True), (0.3, False)])
def test_a_move_beyond_the_limit_warns(tmp_path, limit, warns):
    line, stderr = gate(tmp_path, [SEPTUM, LEAFLET, TRACT, WALL], "--sensitivity", "--sensitivity-limit-mm",
                        limit, "--strict", status=5 if warns else 0)
    assert line["checks"]["sensitivity"]["limit_mm"] == limit
    assert ("gate_sensitive_to_outline" in codes(line)) == warns
    if warns:
        message = next(w["message"] for w in line["warnings"] if w["code"] == "gate_sensitive_to_outline")
        assert message == ("A one-pixel change of an outline moves the gate by 0.30 mm, more than 0.29: "
                           "with the LV outflow tract shifted left by one pixel.")
        assert f"orbelin-gate: warning: gate_sensitive_to_outline: {message}" in stderr


def test_a_change_that_loses_the_gate_is_named_and_warns(tmp_path):
    # Three structures, the least the outflow-tract way takes: the leaflet
    # shrunk away leaves two, which the library refuses.
    line, stderr = gate(tmp_path, [SEPTUM, THIN_LEAFLET, TRACT], "--sensitivity")
    assert line["placed"]
    s = line["checks"]["sensitivity"]
    assert (s["calls"], s["placed"], s["lost"]) == (18, 17, 1)
    assert s["largest_displacement_mm"] == 0.3 and s["structure"] == "LV outflow tract"
    [lost] = s["lost_calls"]
    assert lost == {"structure": "anterior mitral leaflet", "label": 2, "change": "shrunk", "outcome": "refused",
                    "reason": "exactly two structures"}
    [warning] = [w for w in line["warnings"] if w["code"] == "gate_sensitive_to_outline"]
    assert warning["message"] == ("A one-pixel change of an outline loses the gate: with the anterior mitral "
                                  "leaflet shrunk by one pixel the call gives none (refused: exactly two "
                                  "structures); 1 of 18 such calls give no gate, the others move it by up to "
                                  "0.30 mm.")
    assert "gate_sensitive_to_outline" in stderr


def test_only_a_placed_gate_is_tried_and_only_when_asked(tmp_path):
    unplaced, _ = gate(tmp_path, [SEPTUM, TRACT], "--sensitivity")
    assert not unplaced["placed"] and unplaced["checks"]["sensitivity"] is None
    plain, _ = gate(tmp_path, [SEPTUM, LEAFLET, TRACT, WALL])
    assert "sensitivity" not in plain["checks"]


@pytest.mark.parametrize("args", [
    ["--batch", os.path.join(SAMPLES, "apical", "samples.list")],
    ["--cine", os.path.join(SAMPLES, "apical", "cine", "loop.dcm"), os.path.join(SAMPLES, "apical", "cine", "labels")],
])
def test_every_mode_reports_it(args):
    p = run(*args, "--sensitivity")
    assert p.returncode == 0, p.stderr
    lines = [line for line in map(json.loads, p.stdout.splitlines()) if "frame" in line]
    assert lines and any(not line["placed"] for line in lines) == (args[0] == "--cine")
    for line in lines:
        s = line["checks"]["sensitivity"]
        assert (s is not None and s["calls"] > 0) == line["placed"]


@pytest.mark.parametrize("args, complaint", [
    (["--sensitivity-limit-mm", "2"], "--sensitivity-limit-mm goes with --sensitivity"),
    (["--sensitivity", "--sensitivity-limit-mm", "0"], "--sensitivity-limit-mm needs millimetres"),
    (["--sensitivity", "--sensitivity-limit-mm", "nan"], "--sensitivity-limit-mm needs millimetres"),
])
def test_a_wrong_limit_is_a_usage_error(args, complaint):
    p = run(FRAME, FRAME, *args)
    assert p.returncode == 1 and complaint in p.stderr
