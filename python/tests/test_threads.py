"""Threads placing gates at once agree with the same calls made one by one.

ctypes releases the GIL for the length of each call of the assessment
companion, so these calls overlap inside it; it keeps no state, so they
cannot disturb each other."""

import ctypes
import json
import os
import pathlib
import threading
from concurrent.futures import ThreadPoolExecutor

import cv2

import orbelin

SAMPLES = pathlib.Path(os.environ.get("ORBELIN_SAMPLES", pathlib.Path(__file__).parents[2] / "samples"))
THREADS = 8
ROUNDS = 6


def sample_calls():
    calls = []
    for structures_path in sorted(SAMPLES.glob("*.json")):
        with open(structures_path) as f:
            doc = json.load(f)
        frame = cv2.imread(str(structures_path.with_suffix(".png")), cv2.IMREAD_UNCHANGED)
        calls.append((frame, [(s["label"], s["points"]) for s in doc["structures"]], doc["pixel_spacing"]))
    return calls


def test_the_libraries_are_called_without_the_gil():
    # A PyDLL would hold the GIL through every call; a CDLL releases it.
    for library in (orbelin.load_library(), orbelin.load_assess_library()):
        assert isinstance(library, ctypes.CDLL) and not isinstance(library, ctypes.PyDLL)


def test_threads_placing_gates_at_once_agree_with_serial_calls():
    calls = sample_calls()
    serial = [orbelin.post_process(*call) for call in calls]
    assert any(r.placed for r in serial) and not all(r.accepted for r in serial)

    start = threading.Barrier(THREADS)

    def worker(offset):
        start.wait()  # every thread enters the library together
        return [orbelin.post_process(*calls[(offset + i) % len(calls)]) for i in range(ROUNDS * len(calls))]

    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(worker, range(THREADS)))
    for offset, got in enumerate(results):
        assert got == [serial[(offset + i) % len(serial)] for i in range(ROUNDS * len(calls))]
