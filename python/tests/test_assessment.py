"""The assessment a Result carries: its checks and warnings on the committed
samples, the warnings about inputs that look wrong, the options, and the
words orbelin-gate uses for the same calls."""

import dataclasses
import json
import os
import pathlib
import re
import subprocess
import sys

import cv2
import numpy as np
import pytest

import orbelin
from orbelin._assessment import json_members

SAMPLES = pathlib.Path(os.environ["ORBELIN_SAMPLES"])


def sample(name):
    doc = json.loads((SAMPLES / f"{name}.json").read_text())
    frame = cv2.imread(str(SAMPLES / f"{name}.png"), cv2.IMREAD_UNCHANGED)
    return frame, [(s["label"], s["points"]) for s in doc["structures"]], doc["pixel_spacing"]


def codes(result):
    return [code for code, _ in result.warnings]


def message(result, code):
    return dict(result.warnings)[code]


@pytest.mark.parametrize("spacing, in_frame, expected", [
    # The gate lies on the root's far side: past the valve.
    (0.031, True, ["gate_outside_sector", "beam_flow_angle_high", "valve_distance_off"]),
    # The gate lands at x = 777 on the 640-wide frame.
    (0.025, False, ["gate_outside_frame", "gate_outside_sector", "valve_distance_off"]),
])
def test_the_wall_line_sample_leaves_the_sector_then_the_frame(spacing, in_frame, expected):
    frame, structures, _ = sample("method_a_wall_line")
    r = orbelin.post_process(frame, structures, spacing)
    assert r.placed and r.outcome == "placed" and r.reason is None
    assert (r.method, r.way, r.route) == ("A", "wall-line way", None)
    assert (r.checks.in_frame, r.checks.in_sector) == (in_frame, False)
    assert r.checks.sector == "sector found from the frame"
    assert codes(r) == expected
    assert (r.x >= frame.shape[1]) == (not in_frame)


@pytest.mark.parametrize("name", [p.stem for p in sorted(SAMPLES.glob("*.json"))])
def test_fields_are_the_jsons_names_and_values(name):
    frame, structures, spacing = sample(name)
    r = orbelin.post_process(frame, structures, spacing)
    line = json.loads(orbelin.result_json(r))
    checks = dataclasses.asdict(r.checks)
    if checks["apex"] is not None:
        checks["apex"] = dict(zip(("x", "y"), checks["apex"]))
    assert checks == line["checks"]
    assert [dict(zip(("code", "message"), w)) for w in r.warnings] == line["warnings"]
    assert {k: getattr(r, k) for k in ("outcome", "reason", "method", "way", "route")} == \
        {k: line[k] for k in ("outcome", "reason", "method", "way", "route")}
    # After the call's members, in orbelin-gate's order, the companion's own
    # text of each.
    assert list(line)[-8:] == ["physical_y_mm", "outcome", "reason", "method", "way", "route", "checks",
                               "warnings"]
    companion = json_members(r.assessment_json)
    for key, (_, text) in json_members(orbelin.result_json(r)).items():
        if key in companion:
            assert text == companion[key][1]


@pytest.mark.parametrize("name", ["no_method", "refused_set", "method_b_septum"])
def test_the_words_are_the_tools(name):
    frame, structures, spacing = sample(name)
    r = orbelin.post_process(frame, structures, spacing)
    tool_env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    run = subprocess.run([os.environ["ORBELIN_GATE"], SAMPLES / f"{name}.png", SAMPLES / f"{name}.json",
                          "--explain"], capture_output=True, text=True, env=tool_env)
    explain = json.loads(run.stdout)["explain"]
    assert (r.outcome, r.reason, r.method, r.way) == \
        (explain["outcome"], explain["reason"], explain["method"], explain["way"])
    assert r.reason is not None or r.placed


DEEP_ENOUGH = [(0.031, 480), (0.014, 1080), (0.0084, 480), (0.0625, 480)]  # 4 to 30 cm


@pytest.mark.parametrize("spacing, slip", [
    (0.31, "millimetres per pixel given as centimetres"),
    (3.1, "100 times too large"),
    (1e-300, "no unit slip explains it"),
])
def test_a_pixel_size_off_by_a_unit_warns(spacing, slip):
    frame, _, _ = sample("method_a_lvot")
    r = orbelin.post_process(frame, {}, spacing)
    assert "pixel_size_implausible" in codes(r)
    assert slip in message(r, "pixel_size_implausible")


# Not strict: the companion's JSON writer that spells non-finite numbers as
# strings, as orbelin-gate's lines do, makes it pass.
@pytest.mark.xfail(reason="the companion's outflow-tract margin overflows to -inf at 1e-300 cm per pixel and "
                          "its JSON then holds a bare -inf, which no JSON reader takes")
def test_a_tiny_pixel_size_with_an_outflow_tract_still_gives_json():
    frame, structures, _ = sample("method_a_lvot")
    r = orbelin.post_process(frame, structures, 1e-300)
    assert "pixel_size_implausible" in codes(r)


@pytest.mark.parametrize("spacing, rows", DEEP_ENOUGH)
def test_realistic_views_do_not_warn_of_the_pixel_size(spacing, rows):
    r = orbelin.post_process(np.zeros((rows, rows * 4 // 3, 3), np.uint8), {}, spacing)
    assert "pixel_size_implausible" not in codes(r)


def test_labels_that_are_no_structure_ids_warn():
    frame, structures, spacing = sample("method_a_lvot")
    from_json = orbelin.post_process(frame, structures + [(42, [[1, 1], [5, 1], [5, 5]])], spacing)
    assert codes(from_json)[-1:] == ["label_ids_unknown"]
    assert message(from_json, "label_ids_unknown").startswith("Label 42 is not a structure id")

    labels = cv2.imread(str(SAMPLES / "method_a_lvot.labels.png"), cv2.IMREAD_UNCHANGED)
    labels[400:420, 20:60] = 42
    from_map = orbelin.post_process(frame, labels, spacing)
    assert "label_ids_unknown" in codes(from_map) and "labels_not_ids" not in codes(from_map)

    # A 0/255 mask, and an echo frame given as its own label map, are maps of
    # something else: the reader says so, as orbelin-gate's does.
    mask = np.where(labels > 0, 255, 0).astype(np.uint8)
    grey = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY) if frame.ndim == 3 else frame
    for label_map in (mask, grey):
        r = orbelin.post_process(frame, label_map, spacing)
        assert {"label_ids_unknown", "labels_not_ids"} <= set(codes(r))
        assert "the input reader found values that are no ids" in message(r, "labels_not_ids")


def test_frames_and_outlines_that_do_not_belong_together_warn():
    frame, structures, spacing = sample("method_a_lvot")
    blank = orbelin.post_process(np.zeros_like(frame), structures, spacing)
    assert {"no_sector_found", "outlines_off_image"} <= set(codes(blank))
    # The score is the library's rating of the placement, the same with or
    # without the warnings.
    assert blank.placed and blank.score is not None
    one_point = [(label, points[:1] if label == orbelin.LV_OUTFLOW_TRACT else points) for label, points in structures]
    r = orbelin.post_process(frame, one_point, spacing)
    assert message(r, "outline_too_small") == ("The outline of label 3 (1 point) is too small to be a structure "
                                               "(fewer than 3 points, or under 10 mm^2).")
    assert not {"no_sector_found", "outlines_off_image", "outline_too_small"} & set(
        codes(orbelin.post_process(frame, structures, spacing)))


def test_options_reach_the_checks():
    frame, structures, spacing = sample("method_a_lvot")
    default = orbelin.post_process(frame, structures, spacing)
    assert default.checks.gate_length_mm == 4.0 and "beam_flow_angle_high" in codes(default)
    assert default.checks.apex_reference_offset_px is None

    longer = orbelin.post_process(frame, structures, spacing, gate_length_mm=5, max_angle_deg=90)
    assert longer.checks.gate_length_mm == 5.0 and "beam_flow_angle_high" not in codes(longer)
    # The sample volume reaches further along the beam: a smaller margin.
    assert longer.checks.outflow_tract_margin_mm < default.checks.outflow_tract_margin_mm

    # A DICOM region that leaves the gate out; a reference pixel 30 pixels
    # from the apex found.
    outside = orbelin.post_process(frame, structures, spacing, region=(0, 0, default.x - 10, frame.shape[0] - 1))
    assert outside.checks.in_sector is False and "gate_outside_sector" in codes(outside)
    apex = default.checks.apex
    off = orbelin.post_process(frame, structures, spacing, reference_pixel=(apex.x + 30, apex.y))
    assert off.checks.apex_reference_offset_px == pytest.approx(30, abs=0.01)
    assert "apex_off_reference" in codes(off)
    # The gate and its score are the library's whatever the options.
    for r in (longer, outside, off):
        assert (r.x, r.y, r.score) == (default.x, default.y, default.score)


@pytest.mark.parametrize("options, error", [
    ({"gate_length_mm": 2.9}, ValueError),
    ({"gate_length_mm": 5.1}, ValueError),
    ({"gate_length_mm": float("nan")}, ValueError),
    ({"gate_length_mm": "4"}, TypeError),
    ({"max_angle_deg": 0}, ValueError),
    ({"max_angle_deg": 91}, ValueError),
    ({"region": (0, 0, 10)}, TypeError),
    ({"region": (0, 0, 10.5, 10)}, TypeError),
    ({"region": (0, 0, 2 ** 31, 10)}, ValueError),
    ({"region": (10, 0, 0, 10)}, ValueError),
    ({"region": (0, 10, 10, 0)}, ValueError),
    ({"reference_pixel": 5}, TypeError),
    ({"reference_pixel": (1, float("inf"))}, ValueError),
], ids=repr)
def test_options_out_of_range_raise(options, error):
    frame, structures, spacing = sample("method_a_lvot")
    with pytest.raises(error):
        orbelin.post_process(frame, structures, spacing, **options)


def test_the_readmes_example_prints_what_the_readme_shows():
    root = pathlib.Path(__file__).resolve().parents[2]
    readme = (root / "python" / "README.md").read_text()
    example, shown = re.search(r"gate leaves the imaging fan:\n\n```python\n(.*?)```\n\nprints.*?\n\n```text\n(.*?)```",
                               readme, re.S).groups()
    run = subprocess.run([sys.executable, "-c", example], cwd=root, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown
