"""orbelin.evaluate against orbelin-gate --evaluate on the same frames and
reference gates: the same distances, shares and failures."""

import json
import os
import subprocess

import cv2
import numpy as np
import pytest

import orbelin

SAMPLES = os.environ["ORBELIN_SAMPLES"]
GATE = os.environ["ORBELIN_GATE"]
# Apical samples of each way, a refused set and a set no method takes.
NAMES = ["apical/a5c_lvot_800x600", "apical/a5c_wall_line_1024x768", "apical/alax_lvot_800x600",
         "apical/alax_septum_1024x768", "refused_set", "no_method", "apical/a5c_lvot_1024x768"]
# Offsets (dx, dy) in pixels of the reference from each frame's gate; the last frame has none.
OFFSETS = [(0, 0), (4, -3), (-7, 12), (2.5, 0.5), (0, 0), (0, 0), None]


def call(name):
    with open(os.path.join(SAMPLES, name + ".json")) as f:
        doc = json.load(f)
    structures = [(s["label"], np.array(s["points"], np.int32).reshape(-1, 2)) for s in doc["structures"]]
    frame = cv2.imread(os.path.join(SAMPLES, name + ".png"))
    return orbelin.post_process(frame, structures, doc["pixel_spacing"])


def test_evaluate_agrees_with_the_tool(tmp_path):
    results = [call(n) for n in NAMES]
    references = [None if off is None else ((r.x if r.placed else 300) - off[0], (r.y if r.placed else 300) - off[1])
                  for r, off in zip(results, OFFSETS)]
    evaluations, summary = orbelin.evaluate(results, references)

    paths = [os.path.abspath(os.path.join(SAMPLES, n + ".png")) for n in NAMES]
    (tmp_path / "list").write_text("".join(f"{p} {p[:-4]}.json\n" for p in paths))
    (tmp_path / "r.json").write_text(json.dumps({"reference_gates": [
        {"frame": p, "x": ref[0], "y": ref[1]} for p, ref in zip(paths, references) if ref is not None]}))
    # The tool is its own program: the sanitizer runtime this interpreter is preloaded with is not its own.
    tool_env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    tool = subprocess.run([GATE, "--batch", tmp_path / "list", "--evaluate", "--reference", tmp_path / "r.json"],
                          capture_output=True, text=True, check=True, env=tool_env)
    lines = [json.loads(l) for l in tool.stdout.splitlines()]

    for ours, line in zip(evaluations, lines[:-1]):
        theirs = line["evaluation"]
        if ours.reference is None:
            assert theirs["reference"] is None
            continue
        for key in ("error_mm", "along_beam_mm", "across_beam_mm"):
            mine = getattr(ours, key)
            assert (mine is None) == (theirs[key] is None)
            if mine is not None:
                assert round(mine, 2) == pytest.approx(theirs[key], abs=0.011), key
        assert ours.within_sample_volume == theirs["within_sample_volume"]
        assert ours.failure == theirs["failure"]

    tool_summary = lines[-1]["evaluation"]
    for group in ("all",):
        for key in ("compared", "with_gate", "without_gate", "within_mm", "within_sample_volume"):
            mine = summary[group][key]
            if isinstance(mine, dict):
                mine = {k: round(v, 3) for k, v in mine.items()}
            elif isinstance(mine, float):
                mine = round(mine, 3)
            assert mine == tool_summary[group][key], key
        for key in ("median_mm", "p90_mm", "max_mm"):
            assert summary[group][key] == pytest.approx(tool_summary[group][key], abs=0.011)
    assert sorted(summary["by_way"]) == sorted(tool_summary["by_way"])
    assert [f["frame"] for f in summary["without_gate"]] == [4, 5]
    assert [f["frame"] for f in summary["not_compared"]] == [6]


def test_one_reference_a_result():
    with pytest.raises(ValueError, match="one reference a result"):
        orbelin.evaluate([call(NAMES[0])], [])
