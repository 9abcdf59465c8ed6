"""Frames and outlines that do not belong together: each bad input gets its
warning codes (in the JSON line, on stderr, as --strict's exit 5), and no
committed sample gets any."""
import glob
import json
import os
import re
import subprocess

import cv2
import numpy as np
import pytest

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
# The codes of inputs that look wrong or do not belong together; the gate's
# own checks (frame, sector, tract, angle) are left out here.
INPUT_CODES = {"no_sector_found", "outlines_outside_sector", "outlines_off_image", "outlines_shifted", "outline_too_small",
               "label_ids_shifted", "structures_unrelated", "label_ids_unknown", "labels_not_ids",
               "pixel_size_implausible"}


def run(*args):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=120)


def sample(name):
    frame = cv2.imread(os.path.join(SAMPLES, name + ".png"))
    with open(os.path.join(SAMPLES, name + ".json")) as f:
        return frame, [(s["label"], s["points"]) for s in json.load(f)["structures"]]


def with_points(structures, change):
    return [(label, change(label, points)) for label, points in structures]


def padded(frame, size):
    big = np.zeros((size, size, 3), np.uint8)
    big[:frame.shape[0], :frame.shape[1]] = frame
    return big


def case_blank(frame, s):
    return np.zeros_like(frame), s


def case_white(frame, s):
    return np.full_like(frame, 255), s


def case_noise(frame, s):
    return np.random.default_rng(7).integers(0, 256, frame.shape, dtype=np.uint8), s


def case_swapped_axes(frame, s):  # on a square frame, where the swapped outlines still fit
    return padded(frame, 800), with_points(s, lambda _, p: [[y, x] for x, y in p])


def case_shrunk_into_the_black(frame, s):  # the outlines of a frame a third the size, in the corner beside the fan
    return frame, with_points(s, lambda _, p: [[x // 3, y // 3] for x, y in p])


def moved(dx_mm, dy_mm, spacing_cm):
    """Every outline moved by (dx, dy) millimetres, as a misregistration moves them."""
    dx, dy = round(dx_mm / (10 * spacing_cm)), round(dy_mm / (10 * spacing_cm))
    return lambda _, p: [[x + dx, y + dy] for x, y in p]


def case_moved_right(frame, s):
    return frame, with_points(s, moved(5, 0, 0.031))


def case_moved_down(frame, s):
    return frame, with_points(s, moved(0, 10, 0.031))


def case_ids_from_zero(frame, s):
    return frame, [(label - 1, p) for label, p in s]


def case_one_point_tract(frame, s):
    return frame, with_points(s, lambda label, p: p[:1] if label == 3 else p)


def case_tiny_tract(frame, s):  # 3 x 3 pixels: under 1 mm^2
    return frame, with_points(s, lambda label, p: [[340, 236], [342, 236], [342, 238], [340, 238]] if label == 3 else p)


def case_anterior_wall_added(frame, s):  # a structure of neither apical view
    return frame, s + [(7, s[0][1])]


# README.md's table: what was given (the method_a_lvot sample's frame and
# outlines, but for this), the score and the warnings about the inputs.
BAD = {
    "a blank frame": (case_blank, {"no_sector_found", "outlines_off_image"}),
    "an all-white frame": (case_white, {"no_sector_found", "outlines_off_image"}),
    "a frame of random noise": (case_noise, {"no_sector_found", "outlines_off_image"}),
    # Swapped, the two outlines judged still fit a pair of structures 22 mm below.
    "x and y swapped, on the frame padded to 800 x 800": (case_swapped_axes, {"outlines_off_image",
                                                                              "outlines_shifted"}),
    "the outlines moved 5 mm to the right": (case_moved_right, {"outlines_shifted"}),
    "the outlines moved 10 mm down": (case_moved_down, {"outlines_shifted"}),
    "the outlines a third the size, beside the fan": (case_shrunk_into_the_black,
                                                      {"outlines_outside_sector", "outlines_off_image"}),
    "label ids numbered from 0 (0, 2, 3)": (case_ids_from_zero,
                                            {"label_ids_unknown", "label_ids_shifted", "outlines_off_image"}),
    "the outflow tract as one point": (case_one_point_tract, {"outline_too_small"}),
    "the outflow tract as 3 x 3 pixels": (case_tiny_tract, {"outline_too_small"}),
    "the basal LV anterior wall (7) added": (case_anterior_wall_added, {"structures_unrelated"}),
}


def bad_line(tmp_path, case, *args):
    frame, structures = case(*sample("method_a_lvot"))
    cv2.imwrite(str(tmp_path / "f.png"), frame)
    (tmp_path / "s.json").write_text(json.dumps(
        {"pixel_spacing": 0.031, "structures": [{"label": l, "points": p} for l, p in structures]}))
    p = run(tmp_path / "f.png", tmp_path / "s.json", *args)
    return json.loads(p.stdout), p


@pytest.mark.parametrize("what", list(BAD))
def test_inputs_that_do_not_belong_together_warn_in_every_output(what, tmp_path):
    case, expected = BAD[what]
    # The angle limit at 90 leaves only the warnings under test for --strict.
    line, p = bad_line(tmp_path, case, "--strict", "--max-angle", 90)
    assert {w["code"] for w in line["warnings"]} & INPUT_CODES == expected, p.stderr
    for code in expected:
        assert f"orbelin-gate: warning: {code}: " in p.stderr
    assert p.returncode == 5


def test_the_readme_shows_the_bad_cases_as_the_tool_gives_them(tmp_path):
    readme = open(os.path.join(os.path.dirname(SAMPLES), "README.md")).read()
    rows = re.findall(r"^\| ([^|]+?) \| (placed|not placed|refused) \| ([0-9.]+) \| ([a-z_, ]+) \|$", readme, re.M)
    assert [r[0] for r in rows] == list(BAD)
    for what, outcome, score, shown in rows:
        line, _ = bad_line(tmp_path, BAD[what][0])
        found = [w["code"] for w in line["warnings"] if w["code"] in INPUT_CODES]
        assert (line["outcome"], f"{line['score']:.2f}", found) == (outcome, score, shown.split(", ")), what


def test_unrelated_structures_are_said_of_method_b_s_view_too(tmp_path):
    frame, structures = sample("method_b_lvot")
    septum = [[200, 100], [260, 100], [260, 130], [200, 130]]
    (tmp_path / "s.json").write_text(json.dumps(
        {"pixel_spacing": 0.031, "structures": [{"label": l, "points": p} for l, p in structures + [(1, septum)]]}))
    line = json.loads(run(os.path.join(SAMPLES, "method_b_lvot.png"), tmp_path / "s.json").stdout)
    assert line["method"] == "B"
    assert [w["message"] for w in line["warnings"] if w["code"] == "structures_unrelated"] == [
        "Label 1 is not a structure of the apical long-axis view method B serves (2, 3, 4, 6, 8 and 9), yet the "
        "structure-set confidence counts it: was the segmentation made for this view?"]


def _lines(*args):
    p = run(*args)
    assert p.returncode == 0, p.stderr
    return [json.loads(line) for line in p.stdout.splitlines()]


# Every committed frame with its structures, in each form the tool reads.
GOOD = {
    "every pair of samples/": ("--batch", SAMPLES),
    "the label map": (os.path.join(SAMPLES, "method_a_lvot.png"), os.path.join(SAMPLES, "method_a_lvot.labels.png"),
                      "--pixel-spacing", 0.031),
    "the DICOM frame and its segmentation": (os.path.join(SAMPLES, "dicom", "frame.dcm"),
                                             os.path.join(SAMPLES, "dicom", "frame.seg.dcm")),
    "the loop and its label maps": ("--cine", os.path.join(SAMPLES, "cine", "loop.dcm"),
                                    os.path.join(SAMPLES, "cine", "labels")),
    "the loop and its segmentation": ("--cine", os.path.join(SAMPLES, "cine", "loop.dcm"),
                                      os.path.join(SAMPLES, "cine", "loop.seg.dcm")),
    "every pair of samples/apical/": ("--batch", os.path.join(SAMPLES, "apical")),
    "the apical loop and its label maps": ("--cine", os.path.join(SAMPLES, "apical", "cine", "loop.dcm"),
                                           os.path.join(SAMPLES, "apical", "cine", "labels")),
    "the apical loop and its segmentation": ("--cine", os.path.join(SAMPLES, "apical", "cine", "loop.dcm"),
                                             os.path.join(SAMPLES, "apical", "cine", "loop.seg.dcm")),
}
GOOD.update({f"the capture {os.path.basename(capture)}": (capture, capture[:-len(".dcm")] + ".labels.png")
             for capture in sorted(glob.glob(os.path.join(SAMPLES, "apical", "pw", "*.dcm")))})


@pytest.mark.parametrize("args", list(GOOD.values()), ids=list(GOOD))
def test_no_committed_sample_warns_of_its_inputs(args):
    lines = [line for line in _lines(*args) if "summary" not in line]
    assert lines
    for line in lines:
        assert {w["code"] for w in line.get("warnings", [])} & INPUT_CODES == set(), line.get("frame")


def _apical(name):
    with open(os.path.join(SAMPLES, "apical", name + ".json")) as f:
        sample = json.load(f)
    return sample["pixel_spacing"], [(s["label"], s["points"]) for s in sample["structures"]]


APICAL = sorted(os.path.basename(f)[:-len(".json")] for f in glob.glob(os.path.join(SAMPLES, "apical", "*.json")))
# Outlines moved by (x, y) mm, on every apical sample: whether outlines_shifted
# is said. 2 mm is within a segmentation's own error and never said; 5 mm
# across the tract always is; 5 mm along it (up, toward the probe) not on
# every sample (the septum and the tract run that way), so not here.
MOVES = {(2, 0): False, (0, -2): False, (5, 0): True, (-5, 0): True, (0, 5): True, (10, 0): True, (0, -10): True,
         (-20, 0): True, (0, -20): True}


@pytest.mark.parametrize("name", APICAL)
def test_outlines_moved_against_the_frame_are_said_to_be(name, tmp_path):
    spacing, structures = _apical(name)
    listed = []
    for i, move in enumerate(MOVES):
        (tmp_path / f"{i}.json").write_text(json.dumps({"pixel_spacing": spacing, "structures": [
            {"label": l, "points": p} for l, p in with_points(structures, moved(*move, spacing))]}))
        listed.append(f"{os.path.abspath(os.path.join(SAMPLES, 'apical', name + '.png'))} {i}.json")
    (tmp_path / "moved.list").write_text("\n".join(listed) + "\n")
    lines = [line for line in _lines("--batch", tmp_path / "moved.list") if "summary" not in line]
    said = {move: "outlines_shifted" in {w["code"] for w in line["warnings"]} for move, line in zip(MOVES, lines)}
    assert said == MOVES


def test_the_apical_loop_s_label_maps_moved_are_said_to_be(tmp_path):
    """Each label map moved 10 mm to the right: every frame with two outlines
    to judge or more says so (frame 14 holds the tract alone)."""
    labels = os.path.join(SAMPLES, "apical", "cine", "labels")
    spacing = 0.03
    shift = round(10 / (10 * spacing))
    for name in sorted(os.listdir(labels)):
        label_map = cv2.imread(os.path.join(labels, name), cv2.IMREAD_UNCHANGED)
        moved_map = np.zeros_like(label_map)
        moved_map[:, shift:] = label_map[:, :-shift]
        cv2.imwrite(str(tmp_path / name), moved_map)
    frames = [line for line in _lines("--cine", os.path.join(SAMPLES, "apical", "cine", "loop.dcm"), tmp_path)
              if "frame" in line]
    said = [line["frame"] for line in frames if "outlines_shifted" in {w["code"] for w in line["warnings"]}]
    assert said == [f for f in range(1, 17) if f != 14]


def test_the_shift_warning_says_which_way_back(tmp_path):
    for what, back in (("the outlines moved 5 mm to the right", "5 mm to the left (a contrast of 79 grey levels "
                                                                 "there, 59 where"),
                       ("the outlines moved 10 mm down", "10 mm up (a contrast of 79 grey levels there, -7 where")):
        line, _ = bad_line(tmp_path, BAD[what][0])
        assert [w["message"] for w in line["warnings"] if w["code"] == "outlines_shifted"] == [
            f"The frame's grey values follow the outlines far better moved {back} they lie): are they shifted "
            "against the frame?"], what
