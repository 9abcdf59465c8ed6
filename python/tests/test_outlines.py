"""Label-map outlines, traced by OpenCV and by numpy: hand-traced shapes, the
outlines of the calls orbelin-gate makes for a label map, and the tool's own
results on the committed label maps."""

import json
import os
import pathlib
import subprocess

import numpy as np
import pytest

import orbelin
from orbelin import outlines_from_label_map
from tool_lines import on_the_tools_members, with_schema

SAMPLES = pathlib.Path(os.environ.get("ORBELIN_SAMPLES", pathlib.Path(__file__).parents[2] / "samples"))


@pytest.fixture(params=["opencv", "numpy"])
def tracing(request):
    """Each test once with the package's OpenCV tracing and once with its numpy one."""
    if request.param == "opencv":
        pytest.importorskip("cv2")
    previous = orbelin.use_opencv(request.param == "opencv")
    yield request.param
    orbelin.use_opencv(previous)


def label_map(rows):
    return np.array([[int(c) for c in row] for row in rows], np.uint8)


TRACED = [
    ("rectangle, down its left side first",
     ["00000",
      "01110",
      "01110"],
     {1: [(1, 1), (1, 2), (2, 2), (3, 2), (3, 1), (2, 1)]}),
    ("single pixel", ["000", "010"], {1: [(1, 1)]}),
    ("line, there and back", ["111"], {1: [(0, 0), (1, 0), (2, 0), (1, 0)]}),
    ("diagonal neighbours are one region", ["10", "01"], {1: [(0, 0), (1, 1)]}),
    ("hole left out",
     ["111",
      "101",
      "111"],
     {1: [(0, 0), (0, 1), (0, 2), (1, 2), (2, 2), (2, 1), (2, 0), (1, 0)]}),
    ("largest region wins",
     ["1000",
      "0011",
      "0011"],
     {1: [(2, 1), (2, 2), (3, 2), (3, 1)]}),
    ("labels in ascending order, background skipped",
     ["30",
      "02"],
     {2: [(1, 1)], 3: [(0, 0)]}),
]


@pytest.mark.parametrize("rows, expected", [(c[1], c[2]) for c in TRACED], ids=[c[0] for c in TRACED])
def test_traced_shapes(tracing, rows, expected):
    outlines = outlines_from_label_map(label_map(rows))
    assert list(outlines) == list(expected)
    for label, points in expected.items():
        assert outlines[label].dtype == np.int32
        assert outlines[label].tolist() == [list(p) for p in points]


def test_empty_map_has_no_outlines(tracing):
    assert outlines_from_label_map(np.zeros((3, 3), np.uint8)) == {}


def opencv_outlines(cv2, labels):
    """The calls orbelin-gate makes for a label map, on the whole frame."""
    out = {}
    for label in np.unique(labels):
        if label == 0:
            continue
        count, regions, stats, _ = cv2.connectedComponentsWithStats((labels == label).astype(np.uint8),
                                                                    connectivity=8)
        largest = 1 + int(np.argmax(stats[1:count, cv2.CC_STAT_AREA]))
        contours, _ = cv2.findContours((regions == largest).astype(np.uint8), cv2.RETR_EXTERNAL,
                                       cv2.CHAIN_APPROX_NONE)
        out[int(label)] = contours[0].reshape(-1, 2).tolist()
    return out


def test_matches_opencv_on_random_maps(tracing):
    cv2 = pytest.importorskip("cv2")
    rng = np.random.default_rng(7)
    for _ in range(500):
        height, width = rng.integers(1, 16, 2)
        # Sparse to dense fills give lone pixels, thin lines, holes and regions
        # of equal size whose order decides the winner.
        filled = rng.random((height, width)) < rng.random()
        labels = (filled * rng.integers(1, 4, (height, width))).astype(np.uint8)
        ours = {k: v.tolist() for k, v in outlines_from_label_map(labels).items()}
        assert ours == opencv_outlines(cv2, labels), labels


def test_matches_opencv_on_a_full_frame(tracing):
    cv2 = pytest.importorskip("cv2")
    labels = np.zeros((1080, 1920), np.uint8)
    cv2.ellipse(labels, (900, 500), (320, 180), 25, 0, 360, 3, -1)
    cv2.circle(labels, (1500, 800), 120, 4, -1)
    cv2.circle(labels, (200, 200), 40, 4, -1)
    ours = {k: v.tolist() for k, v in outlines_from_label_map(labels).items()}
    assert ours == opencv_outlines(cv2, labels)


def committed_label_maps():
    cv2 = pytest.importorskip("cv2")
    paths = [SAMPLES / "method_a_lvot.labels.png", *sorted((SAMPLES / "cine" / "labels").glob("*.png"))]
    return cv2, [(path, cv2.imread(str(path), cv2.IMREAD_UNCHANGED)) for path in paths]


def test_committed_label_maps_give_what_the_tool_gives(tracing):
    cv2, maps = committed_label_maps()
    frame = SAMPLES / "method_a_lvot.png"
    pixels = cv2.imread(str(frame), cv2.IMREAD_UNCHANGED)
    # The first map holds exactly the outlines of its sample's structures file.
    doc = json.loads((SAMPLES / "method_a_lvot.json").read_text())
    assert {k: v.tolist() for k, v in outlines_from_label_map(maps[0][1]).items()} == \
        {s["label"]: s["points"] for s in doc["structures"]}
    # The tool carries its own sanitizer runtime in a sanitized build.
    tool_env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    for path, labels in maps:
        assert {k: v.tolist() for k, v in outlines_from_label_map(labels).items()} == \
            opencv_outlines(cv2, labels), path
        run = subprocess.run([os.environ["ORBELIN_GATE"], str(frame), str(path), "--pixel-spacing", "0.031"],
                             capture_output=True, text=True, env=tool_env)
        result = orbelin.post_process(pixels, labels, 0.031)
        tool_line = with_schema(run.stdout.strip())
        assert on_the_tools_members(orbelin.result_json(result, frame=str(frame), structures=str(path)),
                                    tool_line) == tool_line, path

