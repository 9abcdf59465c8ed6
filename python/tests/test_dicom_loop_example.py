"""The DICOM loop example, as python/README.md shows it, gives on the
committed loop the gates orbelin-gate --cine gives."""

import json
import os
import pathlib
import subprocess
import sys

import pytest

import orbelin

PYTHON = pathlib.Path(__file__).resolve().parents[1]
EXAMPLE = PYTHON / "examples" / "dicom_loop.py"


def test_the_readme_shows_the_example_whole():
    readme = (PYTHON / "README.md").read_text()
    assert EXAMPLE.read_text() in readme


def test_the_example_places_the_loop_as_the_tool_does():
    sys.path.insert(0, str(EXAMPLE.parent))
    import dicom_loop

    cine = pathlib.Path(os.environ["ORBELIN_SAMPLES"]) / "cine"
    placed = list(dicom_loop.place_loop(cine / "loop.dcm", cine / "labels"))
    # The tool carries its own sanitizer runtime in a sanitized build, which
    # a preloaded one would clash with.
    tool_env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    run = subprocess.run([os.environ["ORBELIN_GATE"], "--cine", cine / "loop.dcm", cine / "labels"],
                         capture_output=True, text=True, env=tool_env)
    assert run.returncode == 0, run.stderr
    lines = [json.loads(line) for line in run.stdout.splitlines()][:-1]
    assert len(placed) == len(lines) == 16
    for (number, time_ms, labels_path, result), line in zip(placed, lines):
        ours = json.loads(orbelin.result_json(result, pixel_spacing_source="ultrasound region", frame=number,
                                              time_ms=time_ms, structures=labels_path))
        # pydicom and the tool decode the JPEG frames with different decoders:
        # the score and what the checks measure on the pixels may differ a
        # little; the warnings' sentences quote those measures.
        score, tool_score = ours.pop("score"), line.pop("score")
        assert (score is None) == (tool_score is None)
        if score is not None:
            assert score == pytest.approx(tool_score, abs=1e-3)
        if "checks" in line:
            assert close_checks(ours.pop("checks"), line.pop("checks"))
            assert codes(ours.pop("warnings")) == codes(line.pop("warnings"))
        # A tool built without the assessment's members in its lines
        # compares on the rest.
        assert {key: ours[key] for key in ours if key in line or key == "schema"} == {"schema": 1, **line}


# How far two decoders' pixels may move a measure (pixels, cm, degrees, mm).
DECODER_SLACK = 0.5


def close_checks(ours, theirs):
    def close(a, b):
        if isinstance(a, dict) and isinstance(b, dict):
            return a.keys() == b.keys() and all(close(a[k], b[k]) for k in a)
        if isinstance(a, float) or isinstance(b, float):
            return a is not None and b is not None and abs(a - b) <= DECODER_SLACK
        return a == b
    return close(ours, theirs)


def codes(warnings):
    return [w["code"] for w in warnings]
