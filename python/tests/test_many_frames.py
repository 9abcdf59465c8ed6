"""post_process_many: many frames in one foreign call, each result equal to
post_process's for the same arguments, whatever the frames' kinds, and
threads calling it at once get what serial calls get."""

import json
import os
import pathlib
import re
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import cv2
import numpy as np
import pytest

import orbelin
from orbelin._frames import _KEPT_SLOTS

SAMPLES = pathlib.Path(os.environ.get("ORBELIN_SAMPLES", pathlib.Path(__file__).parents[2] / "samples"))
THREADS = 8


def sample_calls():
    """Every sample as a BGR frame with outlines as lists, a grey frame with
    int32 arrays, and a BGRA frame with (label, points) pairs."""
    calls = []
    for path in sorted(SAMPLES.glob("*.json")):
        doc = json.loads(path.read_text())
        grey = cv2.imread(str(path.with_suffix(".png")), cv2.IMREAD_GRAYSCALE)
        lists = {s["label"]: s["points"] for s in doc["structures"]}
        spacing = doc["pixel_spacing"]
        calls.append((cv2.cvtColor(grey, cv2.COLOR_GRAY2BGR), lists, spacing))
        calls.append((grey, {k: np.array(v, np.int32) for k, v in lists.items()}, spacing))
        calls.append((cv2.cvtColor(grey, cv2.COLOR_GRAY2BGRA), list(lists.items()), spacing))
    label_map = SAMPLES / "method_a_lvot.labels.png"
    frame = cv2.imread(str(SAMPLES / "method_a_lvot.png"), cv2.IMREAD_COLOR)
    calls.append((frame, cv2.imread(str(label_map), cv2.IMREAD_UNCHANGED), 0.031))
    return calls


@pytest.fixture(scope="module")
def calls():
    return sample_calls()


def test_each_result_is_post_process_s(calls):
    serial = [orbelin.post_process(*call) for call in calls]
    assert any(r.placed for r in serial) and not all(r.accepted for r in serial)
    assert orbelin.post_process_many(calls) == serial
    # Grey frames are widened into buffers of their own: more of them than a
    # thread keeps, each still placed on its own pixels.
    greys = [call for call in calls if call[0].ndim == 2] * 4
    assert len(greys) > _KEPT_SLOTS
    assert orbelin.post_process_many(greys) == [orbelin.post_process(*call) for call in greys]
    assert orbelin.post_process_many(iter(calls[:2])) == serial[:2]
    assert orbelin.post_process_many([]) == []


def test_the_options_apply_to_every_frame(calls):
    options = dict(gate_length_mm=3, max_angle_deg=30, region=(10, 5, 600, 470), reference_pixel=(320, 0))
    chosen = calls[:6]
    many = orbelin.post_process_many(chosen, **options)
    assert many == [orbelin.post_process(*call, **options) for call in chosen]
    assert many != orbelin.post_process_many(chosen)


@pytest.mark.parametrize("spoilt, error", [
    (lambda f, s, p: (f, {3: [[1.5, 2.0]]}, p), TypeError),
    (lambda f, s, p: (f.astype(np.float32), s, p), TypeError),
    (lambda f, s, p: (f, s, -1.0), ValueError),
    (lambda f, s, p: (f, s), ValueError),
])
def test_a_bad_call_raises_as_post_process_does_before_any_frame(calls, spoilt, error):
    frame, structures, spacing = calls[0]
    bad = spoilt(frame, structures, spacing)
    if len(bad) == 3:
        with pytest.raises(error):
            orbelin.post_process(*bad)
    with pytest.raises(error):
        orbelin.post_process_many([calls[1], bad])
    with pytest.raises(ValueError):
        orbelin.post_process_many(calls[:1], gate_length_mm=9)


def test_threads_calling_it_at_once_agree_with_serial_calls(calls):
    serial = orbelin.post_process_many(calls)
    start = threading.Barrier(THREADS)

    def worker(offset):
        start.wait()
        mine = calls[offset:] + calls[:offset]
        return [orbelin.post_process_many(mine) for _ in range(3)]

    with ThreadPoolExecutor(THREADS) as pool:
        for offset, rounds in enumerate(pool.map(worker, range(THREADS))):
            assert all(got == serial[offset:] + serial[:offset] for got in rounds)


def test_the_readmes_example_prints_true():
    root = pathlib.Path(__file__).resolve().parents[2]
    readme = (root / "python" / "README.md").read_text()
    example = re.search(r"instead of at\nevery frame:\n\n```python\n(.*?)```\n\nprints `True`", readme, re.S).group(1)
    run = subprocess.run([sys.executable, "-c", example], cwd=root, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True\n"
