"""orbelin-gate from the outside: its JSON, overlay, explanation, batch mode
and its handling of bad input. Run by CTest with ORBELIN_GATE and
ORBELIN_SAMPLES set; frames for particular faults are made here."""
import json
import os
import pathlib
import re
import subprocess

import cv2
import numpy as np
import pytest
from terminal import stderr_on_a_terminal

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
# The label ids, as the header defines them.
LABELS = dict((name, int(value)) for name, value in re.findall(
    r"ORBELIN_LABEL_(\w+) = (\d+)", (pathlib.Path(__file__).parents[2] / "include" / "orbelin.h").read_text()))
IVS = LABELS["BASAL_INTERVENTRICULAR_SEPTUM"]
LVOT = LABELS["LV_OUTFLOW_TRACT"]
AORTIC_WALL = LABELS["AORTIC_SINUS_OUTER_WALL"]
ANT_SEPTUM = LABELS["BASAL_ANTERIOR_SEPTUM"]


def run(*args):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=120)


def result(*args):
    p = run(*args)
    assert p.returncode == 0, p.stderr
    return json.loads(p.stdout)


def sample(name):
    return os.path.join(SAMPLES, name + ".png"), os.path.join(SAMPLES, name + ".json")


def outline(structures_path, label):
    with open(structures_path) as f:
        for s in json.load(f)["structures"]:
            if s["label"] == label:
                return np.array(s["points"], np.int32)
    raise KeyError(label)


def write_structures(path, structures, pixel_spacing=0.031):
    with open(path, "w") as f:
        json.dump({"pixel_spacing": pixel_spacing, "structures": structures}, f)
    return path


def explained_outcome(r):
    """What the exported result says, in the explanation's words."""
    if not r["accepted"]:
        return "refused"
    return "placed" if r["placed"] else "not placed"


@pytest.fixture
def lvot_sample(tmp_path):
    """The method A outflow-tract sample's frame and structures, as files to alter."""
    frame, structures = sample("method_a_lvot")
    with open(structures) as f:
        doc = json.load(f)
    return cv2.imread(frame, cv2.IMREAD_UNCHANGED), doc


# name: (accepted, placed, method, gate must lie in the LVOT outline)
EXPECTED = {
    "method_a_lvot": (True, True, "A", True),
    "method_a_wall_line": (True, True, "A", False),
    "method_b_lvot": (True, True, "B", True),
    "method_b_septum": (True, True, "B", False),
    "no_method": (True, False, "none", False),
    "refused_set": (False, False, "none", False),
}


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_each_sample_gives_its_intended_outcome(name):
    accepted, placed, method, in_lvot = EXPECTED[name]
    frame, structures = sample(name)
    r = result(frame, structures, "--explain")
    assert (r["accepted"], r["placed"], r["explain"]["method"]) == (accepted, placed, method)
    if placed:
        height, width = cv2.imread(frame).shape[:2]
        assert 0 <= r["x"] < width and 0 <= r["y"] < height
        # Centimetres per pixel in, millimetres to a hundredth out.
        assert r["physical_x_mm"] == round(r["x"] * r["pixel_spacing_cm"] * 10, 2)
        assert r["physical_y_mm"] == round(r["y"] * r["pixel_spacing_cm"] * 10, 2)
        assert 0.0 <= r["score"] <= 1.07
    else:
        assert r["x"] is r["y"] is r["score"] is r["physical_x_mm"] is r["physical_y_mm"] is None
    assert r["explain"]["outcome"] == explained_outcome(r)
    if in_lvot:
        assert cv2.pointPolygonTest(outline(structures, LVOT), (r["x"], r["y"]), False) > 0


def test_explain_says_what_was_decided_and_agrees_with_the_result():
    placed = result(*sample("method_a_lvot"), "--explain")["explain"]
    assert placed["outcome"] == "placed" and placed["reason"] is None
    assert placed["way"] == "outflow-tract way" and placed["steps"] == ["method A: outflow-tract way"]
    assert placed["structure_set_confidence"] == pytest.approx(0.7)
    assert [s["label"] for s in placed["image_scores"]] == [IVS, LVOT, AORTIC_WALL]
    assert placed["image_scores"][1]["name"] == "LV outflow tract"

    not_placed = result(*sample("no_method"), "--explain")["explain"]
    assert not_placed["outcome"] == "not placed" and not_placed["method"] == "none"
    assert not_placed["reason"] == "no placement method applies to these structures"
    assert not_placed["structure_set_confidence"] is None and not_placed["image_scores"] == []

    refused = result(*sample("refused_set"), "--explain")["explain"]
    assert (refused["outcome"], refused["method"], refused["way"]) == ("refused", "none", None)
    assert "a structure set that is not served" in refused["reason"]


EXPLAIN_KEYS = ["outcome", "reason", "method", "way", "steps", "structure_set_confidence", "image_scores"]


@pytest.mark.parametrize("name", sorted(EXPECTED))
def test_every_explanation_has_one_shape_and_one_vocabulary(name):
    e = result(*sample(name), "--explain")["explain"]
    assert list(e) == EXPLAIN_KEYS
    assert e["outcome"] in ("placed", "not placed", "refused", "failed")
    assert e["method"] in ("A", "B", "none")
    assert e["way"] in (None, "outflow-tract way", "wall-line way", "septum way")
    assert (e["reason"] is None) == (e["outcome"] == "placed")
    for step in e["steps"]:
        assert step.split(": ")[0] in ("method A", "method B", "order check"), step
    if e["way"]:
        assert f"method {e['method']}: {e['way']}" in e["steps"]


def test_a_refused_or_failed_call_says_why_on_stderr_without_explain(tmp_path, lvot_sample):
    refused = run(*sample("refused_set"))
    assert refused.returncode == 0 and json.loads(refused.stdout)["accepted"] is False
    assert "orbelin-gate: the library refused the call: a structure set that is not served" in refused.stderr
    frame, doc = lvot_sample
    # Method B's order check: an outflow tract above the basal anterior septum.
    for s in doc["structures"]:
        if s["label"] == IVS:
            s["label"] = ANT_SEPTUM
        if s["label"] == LVOT:
            s["points"] = [[x, y - 150] for x, y in s["points"]]
    cv2.imwrite(str(tmp_path / "f.png"), frame)
    order = run(tmp_path / "f.png", write_structures(tmp_path / "s.json", doc["structures"]))
    assert "refused the call: vertical order check failed (the outflow tract must lie" in order.stderr
    assert run(os.path.join(SAMPLES, "apical", "a5c_lvot_800x600.png"),
               os.path.join(SAMPLES, "apical", "a5c_lvot_800x600.json")).stderr == ""


def test_without_explain_there_is_no_explain_field_and_the_same_result():
    plain = result(*sample("method_b_septum"))
    explained = result(*sample("method_b_septum"), "--explain")
    assert "explain" not in plain
    del explained["explain"]
    assert plain == explained


def test_a_failing_call_is_explained_and_keeps_the_unscored_gate(tmp_path, lvot_sample):
    """The outflow-tract gate is placed before scoring meets the empty wall outline."""
    frame, doc = lvot_sample
    for s in doc["structures"]:
        if s["label"] == AORTIC_WALL:
            s["points"] = []
    cv2.imwrite(str(tmp_path / "f.png"), frame)
    structures = write_structures(tmp_path / "s.json", doc["structures"])
    r = result(tmp_path / "f.png", structures, "--explain")
    assert (r["accepted"], r["placed"], r["score"]) == (False, True, None)
    assert r["explain"]["outcome"] == "failed"
    assert r["explain"]["reason"] == "an empty outline has no region"
    plain = run(tmp_path / "f.png", structures)
    assert "orbelin-gate: the call failed: an empty outline has no region" in plain.stderr


def test_what_the_library_accepts_is_passed_on(tmp_path, lvot_sample):
    frame, doc = lvot_sample
    cv2.imwrite(str(tmp_path / "f.png"), frame)
    unknown = doc["structures"] + [{"label": 42, "points": [[1, 1], [5, 1], [5, 5]]}]
    r = result(tmp_path / "f.png", write_structures(tmp_path / "s.json", unknown), "--explain")
    assert r["explain"]["method"] == "A" and r["placed"]
    assert r["explain"]["outcome"] == explained_outcome(r)
    lone_empty = [{"label": LVOT, "points": []}]
    r = result(tmp_path / "f.png", write_structures(tmp_path / "e.json", lone_empty), "--explain")
    assert (r["accepted"], r["placed"], r["explain"]["outcome"]) == (True, False, "not placed")


def test_label_map_and_its_json_twin_give_the_same_answer(tmp_path):
    frame, structures = sample("method_a_lvot")
    labels = os.path.join(SAMPLES, "method_a_lvot.labels.png")
    with open(structures) as f:
        spacing = json.load(f)["pixel_spacing"]
    from_map = result(frame, labels, "--pixel-spacing", spacing, "--explain")
    from_json = result(frame, structures, "--explain")
    assert from_map.pop("structures") != from_json.pop("structures")
    assert (from_map.pop("pixel_spacing_source"), from_json.pop("pixel_spacing_source")) == ("option", "structures")
    assert from_map["placed"] and from_map == from_json


def test_label_map_outline_is_the_largest_region_traced_pixel_by_pixel(tmp_path):
    """A small stray blob of label 3 is ignored; label order is ascending."""
    frame = np.full((120, 160), 40, np.uint8)
    labels = np.zeros((120, 160), np.uint8)
    labels[60:90, 50:110] = LVOT
    labels[5:8, 5:8] = LVOT
    labels[20:40, 20:60] = IVS
    labels[30:60, 120:150] = AORTIC_WALL
    cv2.imwrite(str(tmp_path / "f.png"), frame)
    cv2.imwrite(str(tmp_path / "l.png"), labels)
    r = result(tmp_path / "f.png", tmp_path / "l.png", "--pixel-spacing", 0.1, "--explain")
    assert [s["label"] for s in r["explain"]["image_scores"]] == [IVS, LVOT, AORTIC_WALL]
    # Method A's outflow-tract gate: the centre of the 60x30 block, moved by (-4, +5).
    assert (r["x"], r["y"]) == (75, 79)


@pytest.mark.parametrize("convert", [cv2.COLOR_GRAY2BGR, cv2.COLOR_GRAY2BGRA])
def test_colour_and_alpha_frames_answer_like_the_grey_one(tmp_path, convert):
    frame, structures = sample("method_b_lvot")
    grey = cv2.imread(frame, cv2.IMREAD_UNCHANGED)
    assert grey.ndim == 2
    cv2.imwrite(str(tmp_path / "f.png"), cv2.cvtColor(grey, convert))
    converted = result(tmp_path / "f.png", structures)
    original = result(frame, structures)
    assert [converted[k] for k in ("x", "y", "score")] == [original[k] for k in ("x", "y", "score")]


def test_overlay_is_written_over_the_frame(tmp_path):
    frame, structures = sample("method_a_lvot")
    out = tmp_path / "overlay.png"
    r = result(frame, structures, "--overlay", out)
    picture = cv2.imread(str(out))
    original = cv2.imread(frame)
    # The frame at its own size, the caption band below it.
    assert picture.shape[1] == original.shape[1] and picture.shape[0] > original.shape[0]
    # The gate marker is white at the gate and the LVOT outline in its own colour.
    assert (picture[r["y"], r["x"]] >= 200).all()
    lvot_point = outline(structures, LVOT)[0]
    assert tuple(picture[lvot_point[1], lvot_point[0]]) == (255, 255, 0)


@pytest.mark.parametrize("name", [n for n in sorted(EXPECTED) if EXPECTED[n][1]])
def test_the_score_label_leaves_every_outline_visible(tmp_path, name):
    """Every outline point keeps a bright outline colour (each has a channel
    of 200 or more; the label's backing darkens what it covers), except where
    the gate symbol, the beam line or another outline crosses it."""
    frame, structures = sample(name)
    out = tmp_path / "overlay.png"
    r = result(frame, structures, "--overlay", out)
    picture = cv2.imread(str(out))
    apex = np.array([picture.shape[1] / 2, 0.0])
    beam = np.array([r["x"], r["y"]]) - apex
    beam /= np.linalg.norm(beam)
    with open(structures) as f:
        outlines = [np.array(s["points"]) for s in json.load(f)["structures"]]
    for i, points in enumerate(outlines):
        others = np.concatenate([o for j, o in enumerate(outlines) if j != i])
        for point in points:
            near_other = np.abs(others - point).max(axis=1).min() <= 3
            near_gate = np.abs(point - (r["x"], r["y"])).max() <= 20
            if abs(np.cross(beam, point - apex)) > 5 and not near_other and not near_gate:
                assert picture[point[1], point[0]].max() >= 200, (i, point)


def test_overlay_without_a_gate_is_still_written(tmp_path):
    out = tmp_path / "overlay.png"
    result(*sample("refused_set"), "--overlay", out)
    assert cv2.imread(str(out)) is not None


def test_batch_of_a_folder_prints_one_line_per_frame_in_name_order_and_a_summary():
    p = run("--batch", SAMPLES, "--jobs", 4)
    assert p.returncode == 0, p.stderr
    *lines, summary = [json.loads(l) for l in p.stdout.splitlines()]
    assert [os.path.basename(l["frame"]) for l in lines] == [n + ".png" for n in sorted(EXPECTED)]
    # The summary line counts as the stderr summary does, as --cine's does.
    counts = {k: summary["summary"][k] for k in ("frames", "placed", "not_placed", "refused", "errors")}
    assert counts == {"frames": 6, "placed": 4, "not_placed": 1, "refused": 1, "errors": 0}
    assert summary["summary"]["warnings"] == {"beam_flow_angle_high": 4, "gate_outside_sector": 1, "valve_distance_off": 3}
    assert summary["summary"]["score_min"] == min(l["score"] for l in lines if l["placed"])
    for line in lines:
        assert line == result(line["frame"], line["structures"])
    assert "6 frames: 4 placed, 1 not placed, 1 refused, 0 errors" in p.stderr
    assert "refused_set.png: the library refused the call: a structure set that is not served" in p.stderr
    assert "\r" not in p.stderr  # no progress bar when stderr is not a terminal


def test_batch_list_keeps_order_with_errors_and_fails(tmp_path):
    a_frame, a_structures = (os.path.abspath(p) for p in sample("method_a_lvot"))
    (tmp_path / "bad.json").write_text("{")
    (tmp_path / "list").write_text(
        f"# frames\n{a_frame} {a_structures}\n\nmissing.png {a_structures}\n"
        f"just-one-path\n{a_frame} bad.json\n{a_frame} {a_structures}\n")
    one = run("--batch", tmp_path / "list", "--jobs", 1)
    many = run("--batch", tmp_path / "list", "--jobs", 8)
    assert one.returncode == many.returncode == 2
    assert one.stdout == many.stdout
    *lines, summary = [json.loads(l) for l in one.stdout.splitlines()]
    assert [("error" in l) for l in lines] == [False, True, True, True, False]
    assert summary["summary"]["errors"] == 3 and len(summary["summary"]["entries_in_error"]) == 3
    assert "missing.png" in lines[1]["error"]
    assert "line 5: expected FRAME STRUCTURES" in lines[2]["error"]
    assert "line 1, column 2" in lines[3]["error"]
    assert "5 frames: 2 placed, 0 not placed, 0 refused, 3 errors" in one.stderr


def test_batch_folder_reports_a_json_without_its_frame(tmp_path):
    (tmp_path / "lonely.json").write_text("{}")
    p = run("--batch", tmp_path)
    assert p.returncode == 2
    assert "no frame lonely.<image extension>" in json.loads(p.stdout.splitlines()[0])["error"]


def test_batch_draws_progress_only_on_a_terminal():
    p, progress = stderr_on_a_terminal([GATE, "--batch", SAMPLES])
    assert p.returncode == 0
    assert "\r[" in progress and "6/6" in progress and "4 placed" in progress


def frame_file(tmp_path, size=(64, 48)):
    path = tmp_path / "frame.png"
    cv2.imwrite(str(path), np.zeros((size[1], size[0], 3), np.uint8))
    return path


def structures_text(tmp_path, text):
    path = tmp_path / "s.json"
    path.write_text(text)
    return path


# structures file text: a fragment the message must contain
BAD_STRUCTURES = {
    '{"pixel_spacing": 0.1,\n "structures": [\n  {"label": 3 "points": []}]}': "line 3, column 15",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3.5, "points": []}]}': "label is not a 32-bit integer",
    '{"pixel_spacing": 0.1, "structures": [{"label": "3", "points": []}]}': "label is not a 32-bit integer",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "points": [[1, 2.5]]}]}': "y is not a 32-bit integer",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "points": [[1, 9999999999]]}]}': "y is not a 32-bit integer",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "points": [[1, 2, 3]]}]}': "not an [x, y] pair",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "points": [7]}]}': "not an [x, y] pair",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3}]}': "has no points",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "points": [], "aux": [256]}]}': "from 0 to 255",
    '{"structures": []}': "no pixel_spacing",
    '{"pixel_spacing": "0.1", "structures": []}': "must be a positive number of centimetres per pixel",
    '{"pixel_spacing": -0.03, "structures": []}': "must be a positive number of centimetres per pixel",
    '{"pixel_spacing": 0, "structures": []}': "must be a positive number of centimetres per pixel",
    '{"pixel_spacing": 1e999, "structures": []}': "must be a positive number of centimetres per pixel",
    '[1, 2]': "expected an object",
    '': "line 1, column 1",
    '{"pixel_spacing": 0.1, "structures": []} extra': "unexpected text after",
    '[' * 5000: "nested too deeply",
    # Once an object named a key twice and the first silently won.
    '{"pixel_spacing": 0.1, "pixel_spacing": 0.2, "structures": []}': 'the key "pixel_spacing" appears twice',
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "label": 4, "points": []}]}': 'line 1, column 52: the key "label"',
    # Arrays of integer pairs are held packed; where no points belong they are still refused.
    '{"pixel_spacing": 0.1, "structures": [[1, 2]]}': "structures must be an array",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "points": [], "aux": [[1, 2]]}]}': "aux must be an array",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "points": [[1, 2], [01, 2]]}]}': "column 73: expected ','",
    '{"pixel_spacing": 0.1, "structures": [{"label": 3, "points": [[1, 2], [3]]}]}': "points[1]",
    '{"pixel_spacing": 0.1,\0 "structures": []}': "NUL byte at offset 22",
}


@pytest.mark.parametrize("text", list(BAD_STRUCTURES), ids=range(len(BAD_STRUCTURES)))
def test_bad_structures_are_named_and_exit_2(tmp_path, text):
    p = run(frame_file(tmp_path), structures_text(tmp_path, text))
    assert p.returncode == 2 and p.stdout == ""
    assert BAD_STRUCTURES[text] in p.stderr


def test_missing_and_unreadable_files_exit_2(tmp_path):
    good = structures_text(tmp_path, '{"pixel_spacing": 0.1, "structures": []}')
    frame = frame_file(tmp_path)
    (tmp_path / "junk.png").write_bytes(b"not an image")
    cases = [
        ((tmp_path / "nope.png", good), "No such file"),
        ((frame, tmp_path / "nope.json"), "No such file"),
        ((tmp_path, good), "it is a folder"),
        ((tmp_path / "junk.png", good), "as an image"),
    ]
    for args, fragment in cases:
        p = run(*args)
        assert p.returncode == 2 and fragment in p.stderr, (args, p.stderr)


def test_label_map_faults_exit_2(tmp_path):
    frame = frame_file(tmp_path, (64, 48))
    cv2.imwrite(str(tmp_path / "small.png"), np.zeros((40, 64), np.uint8))
    cv2.imwrite(str(tmp_path / "colour.png"), np.zeros((48, 64, 3), np.uint8))
    cases = [
        ((tmp_path / "small.png", "--pixel-spacing", 0.1), "64x40 but the frame is 64x48"),
        ((tmp_path / "colour.png", "--pixel-spacing", 0.1), "not a single-channel 8-bit image"),
        ((tmp_path / "small.png",), "needs --pixel-spacing"),
    ]
    for args, fragment in cases:
        p = run(frame, *args)
        assert p.returncode == 2 and fragment in p.stderr, (args, p.stderr)


@pytest.mark.parametrize("args", [
    [], ["only-one"], ["a", "b", "c"], ["--jobs", "0", "--batch", "x"], ["--jobs", "2", "a", "b"],
    ["--bogus", "a", "b"], ["--batch", "x", "--overlay", "o.png"], ["a", "b", "--pixel-spacing", "fast"],
    ["a", "b", "--overlay"],
])
def test_usage_errors_exit_1(args):
    p = run(*args)
    assert p.returncode == 1 and "see --help" in p.stderr


@pytest.mark.parametrize("spacing", ["-1", "0", "-0", "nan", "inf", "1e999"])
def test_a_pixel_spacing_the_library_cannot_use_is_refused_at_once(spacing):
    p = run(*sample("method_a_lvot"), "--pixel-spacing", spacing)
    assert p.returncode == 1 and p.stdout == ""
    assert "--pixel-spacing needs a positive number of centimetres per pixel" in p.stderr


def test_version_names_the_tool_and_the_library_it_runs_with():
    p = run("--version")
    assert p.returncode == 0
    tool, library = p.stdout.splitlines()
    assert tool.startswith("orbelin-gate ")
    version = tool.split()[1]
    assert library.startswith(f"liborbelin {version} (") and library.endswith(f"liborbelin.so.{version})")


def test_help_lists_the_exit_codes_the_units_and_the_explanation():
    p = run("--help")
    assert p.returncode == 0
    for code in "01234":
        assert f"\n  {code}  " in p.stdout
    assert "centimetres per pixel" in p.stdout and "physical_x_mm" in p.stdout
    explain = p.stdout.split("\n--explain")[1].split("\n--")[0]
    for word in EXPLAIN_KEYS + ["placed", "not placed", "refused", "failed", "outflow-tract way",
                                "wall-line way", "septum way", "order check"]:
        assert word in explain


def test_overlay_that_cannot_be_written_exits_3_after_the_result():
    p = run(*sample("method_a_lvot"), "--overlay", "/nonexistent-folder/o.png")
    assert p.returncode == 3 and "cannot write the overlay" in p.stderr
    assert json.loads(p.stdout)["placed"] is True


def test_outline_far_outside_the_frame_does_not_crash_the_overlay(tmp_path):
    frame = frame_file(tmp_path)
    huge = [{"label": LVOT, "points": [[-2147483648, 0], [2147483647, 2147483647], [0, 5]]},
            {"label": IVS, "points": [[1, 1], [9, 1], [9, 9]]},
            {"label": AORTIC_WALL, "points": [[20, 20], [30, 20], [30, 30]]}]
    p = run(frame, write_structures(tmp_path / "s.json", huge), "--overlay", tmp_path / "o.png", "--explain")
    assert p.returncode == 0, p.stderr
    assert json.loads(p.stdout)["accepted"] is False


def described_samples():
    """The committed stills whose purpose names the method (A or B) the tool takes."""
    names = []
    for folder in (SAMPLES, os.path.join(SAMPLES, "apical")):
        for path in sorted(pathlib.Path(folder).glob("*.json")):
            if re.search(r"method [AB]\b", json.loads(path.read_text()).get("purpose", "")):
                names.append(os.path.relpath(path.with_suffix(""), SAMPLES))
    return names


@pytest.mark.parametrize("name", described_samples())
def test_a_samples_purpose_names_the_method_way_and_route_as_the_tool_prints_them(name):
    png, structures = sample(name)
    with open(structures) as f:
        purpose = json.load(f)["purpose"]
    r = result(png, structures)
    said = ", ".join(f"{k} {v}" if k == "method" else v for k, v in
                     (("method", r["method"]), ("way", r["way"]), ("route", r["route"])) if v)
    assert re.search(rf"(^|, ){re.escape(said)}( \(|:|$)", purpose), (purpose, said)
