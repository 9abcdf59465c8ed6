"""orbelin-gate --evaluate: each gate against a sonographer's, from a
reference file or from the Doppler sample volume a pulsed-wave capture
stores, and the run's summary, in which a frame without a gate is a
failure of the comparison, never left out."""
import json
import math
import os
import shutil
import subprocess

import pytest

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
APICAL = os.path.join(SAMPLES, "apical")


def run(*args):
    p = subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=120)
    assert p.returncode == 0, p.stderr
    return [json.loads(line) for line in p.stdout.splitlines()]


def placed_frame():
    """An apical five-chamber sample: its gate, the beam's unit vector and mm per pixel."""
    line = run(os.path.join(APICAL, "a5c_lvot_800x600.png"), os.path.join(APICAL, "a5c_lvot_800x600.json"))[0]
    gate, apex = (line["x"], line["y"]), (line["checks"]["apex"]["x"], line["checks"]["apex"]["y"])
    length = math.hypot(gate[0] - apex[0], gate[1] - apex[1])
    along = ((gate[0] - apex[0]) / length, (gate[1] - apex[1]) / length)
    return gate, along, line["pixel_spacing_cm"] * 10


# name, (along, across) in mm of the placed gate from the reference, or the
# sample whose frame gets no gate.
CASES = [
    ("exact", (0.0, 0.0)),
    ("deeper", (3.0, 0.0)),
    ("aside", (0.0, 1.5)),
    ("refused", "refused_set"),
    ("not_placed", "no_method"),
]


@pytest.fixture()
def batch(tmp_path):
    gate, (ux, uy), mm = placed_frame()
    references, lines = [], []
    for name, case in CASES + [("unreferenced", (0.0, 0.0))]:
        sample = (os.path.join(APICAL, "a5c_lvot_800x600") if isinstance(case, tuple)
                  else os.path.join(SAMPLES, case))
        shutil.copy(sample + ".png", tmp_path / f"{name}.png")
        lines.append(f"{name}.png {os.path.abspath(sample)}.json")
        if name == "unreferenced":
            continue
        along, across = case if isinstance(case, tuple) else (0.0, 0.0)
        # The reference lies behind the gate by `along` and to its left by `across`.
        dx, dy = (along * ux + across * uy) / mm, (along * uy - across * ux) / mm
        references.append({"frame": str(tmp_path / f"{name}.png"), "x": gate[0] - dx, "y": gate[1] - dy})
    (tmp_path / "list").write_text("\n".join(lines) + "\n")
    (tmp_path / "references.json").write_text(json.dumps({"reference_gates": references}))
    return run("--batch", tmp_path / "list", "--evaluate", "--reference", tmp_path / "references.json")


def test_each_frame_is_measured_along_and_across_the_beam(batch):
    # The frames' lines, then the batch's summary and the evaluation's.
    frames = {os.path.basename(l["frame"])[:-4]: l["evaluation"] for l in batch[:-2]}
    for name, case in CASES:
        e = frames[name]
        if isinstance(case, tuple):
            along, across = case
            assert e["error_mm"] == pytest.approx(math.hypot(along, across), abs=0.011), name
            assert (e["along_beam_mm"], e["across_beam_mm"]) == pytest.approx(case, abs=0.011), name
            assert e["within_sample_volume"] == (max(along, across) <= 2), name
            assert e["failure"] is None
        else:
            assert e["error_mm"] is None and e["within_sample_volume"] is None, name
            assert e["failure"].startswith(name.replace("_", " ") + ": "), e
    assert frames["unreferenced"]["reference"] is None
    assert "has no reference gate for" in frames["unreferenced"]["not_compared"]


def test_summary_counts_a_missing_gate_as_a_failure(batch):
    s = batch[-1]["evaluation"]
    assert s["frames"] == 6
    a = s["all"]
    assert (a["compared"], a["with_gate"], a["without_gate"]) == (5, 3, 2)
    assert (a["median_mm"], a["p90_mm"], a["max_mm"]) == pytest.approx((1.5, 3.0, 3.0), abs=0.011)
    # Of the five compared: 0 and 1.5 mm within 2 mm, 3 mm within 3 and 5.
    assert a["within_mm"] == {"2": 0.4, "3": 0.6, "5": 0.6}
    assert a["within_sample_volume"] == 0.4
    assert s["by_way"]["A outflow-tract way"]["compared"] == 3
    assert sorted(os.path.basename(f["frame"]) for f in s["without_gate"]) == ["not_placed.png", "refused.png"]
    assert all(f["reason"] for f in s["without_gate"])
    assert [os.path.basename(f["frame"]) for f in s["not_compared"]] == ["unreferenced.png"]


def test_captures_are_compared_with_the_gate_they_store():
    """The committed pulsed-wave captures carry the sonographer's gate in their ultrasound regions."""
    lines = run("--batch", os.path.join(APICAL, "pw", "captures.list"), "--evaluate")
    frames, s = lines[:-2], lines[-1]["evaluation"]
    assert len(frames) == 6 and all(l["evaluation"]["reference"]["source"] == "capture" for l in frames)
    assert s["all"]["compared"] == s["all"]["with_gate"] == 6
    # Observer scatter of about 2 mm: a tool that placed gates centimetres off would not be near it.
    assert s["all"]["max_mm"] < 8


def test_a_recording_is_compared_frame_by_frame(tmp_path):
    loop = os.path.join(APICAL, "cine")
    first = run("--cine", os.path.join(loop, "loop.dcm"), os.path.join(loop, "labels"))[0]
    (tmp_path / "r.json").write_text(json.dumps({"reference_gates": [
        {"frame": 1, "x": first["x"], "y": first["y"]}, {"frame": 10, "x": 400, "y": 380}]}))
    lines = run("--cine", os.path.join(loop, "loop.dcm"), os.path.join(loop, "labels"),
                "--evaluate", "--reference", tmp_path / "r.json")
    s = lines[-1]["evaluation"]
    assert lines[0]["evaluation"]["error_mm"] == 0
    assert lines[9]["evaluation"]["failure"].startswith("refused: ")
    assert (s["frames"], s["all"]["compared"], s["all"]["without_gate"], len(s["not_compared"])) == (16, 2, 1, 14)


@pytest.mark.parametrize("content, complaint", [
    ("[]", "expected {\"reference_gates\""),
    ('{"reference_gates": [{"frame": "a.png", "x": 1}]}', "needs \"y\""),
    ('{"reference_gates": [{"frame": 0, "x": 1, "y": 2}]}', "frame number from 1"),
    ('{"reference_gates": [{"frame": 2, "x": 1, "y": 2}, {"frame": 2, "x": 3, "y": 4}]}', "has a reference gate already"),
    ('{"reference_gates": [{"frame": 2, "x": 1e999, "y": 2}]}', "x must be a number"),
])
def test_a_bad_reference_file_is_refused_before_any_frame(tmp_path, content, complaint):
    (tmp_path / "r.json").write_text(content)
    p = subprocess.run([GATE, os.path.join(APICAL, "a5c_lvot_800x600.png"), os.path.join(APICAL, "a5c_lvot_800x600.json"),
                        "--evaluate", "--reference", str(tmp_path / "r.json")], capture_output=True, text=True)
    assert p.returncode == 2 and p.stdout == "" and complaint in p.stderr, p.stderr


def test_reference_without_evaluate_is_a_usage_error():
    p = subprocess.run([GATE, "a.png", "a.json", "--reference", "r.json"], capture_output=True, text=True)
    assert p.returncode == 1 and "--reference and --evaluation-plot go with --evaluate" in p.stderr


def test_evaluation_plot_marks_failures_and_a_failed_write_is_an_error(tmp_path, batch):
    import cv2
    listed = str(tmp_path / "list")
    plot = tmp_path / "plot.png"
    run("--batch", listed, "--evaluate", "--reference", tmp_path / "references.json", "--evaluation-plot", plot)
    image = cv2.imread(str(plot))
    assert image is not None and image.shape[1] > image.shape[0] > 400
    # Two frames without a gate are drawn as bands of the failure colour (BGR).
    assert (image == (170, 170, 255)).all(axis=2).sum() > 2000
    p = subprocess.run([GATE, "--batch", listed, "--evaluate", "--evaluation-plot", str(tmp_path / "no" / "p.png")],
                       capture_output=True, text=True)
    assert p.returncode == 3 and "evaluation plot" in p.stderr, p.stderr
