#!/usr/bin/python3
"""Calls per second of orbelin.post_process at 1, 4 and 8 threads, on BGR
frames, grey frames and label maps, and of orbelin.post_process_many (every
sample's frame in one call) on the same frames.

usage: PYTHONPATH=python /usr/bin/python3 python/bench/threads.py [--seconds S] [--threads 1,4,8] [--numpy]
                                                                [--processes]

The calls are the committed samples' (640x480 frames with three or four
outlines of 220 to 430 points), their structures passed as a user writes them:
a dict of label -> list of [x, y] lists, read from the samples' JSON. Grey
frames are the samples' own; BGR frames are the same frames converted once
beforehand; the label-map calls pass the committed label map of the first
sample with its BGR frame, so that they measure the tracing alone. The
"many" rows hand each thread's frames to post_process_many, all six samples
a call, and count frames per second: the outlines are read and the results
made under the lock, the companion's work for all six in one foreign call
without it. Rows more show the bounds: the BGR frames with their outlines as int32 numpy
arrays (no lists to read under the interpreter lock); the assessment
companion alone (OrbelinAssess, which post_process calls, with every
argument made beforehand); and the library alone (OrbelinPostProcess, the
same way: what any binding of this Python and its lock reaches for the bare
call). --numpy measures the binding without
OpenCV, as on a machine without it; --processes runs each count as that
many processes of one thread each, side by side, for comparison. Every
thread loops over the calls for the whole measured time; the machine's load
average is printed with the table, as other work on the machine lowers the
figures.
"""
import argparse
import concurrent.futures
import ctypes
import json
import os
import pathlib
import sys
import threading
import time

import cv2
import numpy as np

import orbelin
from orbelin._assess_native import AssessResult, default_options
from orbelin._structures import call_arrays, structure_list

SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "samples"
LABEL_MAP_SAMPLE = "method_a_lvot"


def sample_calls():
    """(grey frame, BGR frame, structures, pixel spacing) of every committed sample."""
    calls = []
    for path in sorted(SAMPLES.glob("*.json")):
        doc = json.loads(path.read_text())
        grey = cv2.imread(str(path.with_suffix(".png")), cv2.IMREAD_GRAYSCALE)
        structures = {s["label"]: s["points"] for s in doc["structures"]}
        calls.append((path.stem, grey, cv2.cvtColor(grey, cv2.COLOR_GRAY2BGR), structures, doc["pixel_spacing"]))
    return calls


def workloads():
    calls = sample_calls()
    bgr = [(frame, structures, spacing) for _, _, frame, structures, spacing in calls]
    grey = [(frame, structures, spacing) for _, frame, _, structures, spacing in calls]
    label_map = cv2.imread(str(SAMPLES / f"{LABEL_MAP_SAMPLE}.labels.png"), cv2.IMREAD_UNCHANGED)
    _, _, frame, _, spacing = next(c for c in calls if c[0] == LABEL_MAP_SAMPLE)
    as_arrays = [(frame, {k: np.array(v, np.int32) for k, v in structures.items()}, spacing)
                 for frame, structures, spacing in bgr]
    return {"BGR frames": bgr, "grey frames": grey, "label maps": [(frame, label_map, spacing)],
            "BGR, arrays": as_arrays,
            "BGR, many": [(Many(bgr),)], "grey, many": [(Many(grey),)],
            "BGR, arrays, many": [(Many(as_arrays),)],
            "companion alone": [prepared_call(*call, assess=True) for call in as_arrays],
            "library alone": [prepared_call(*call, assess=False) for call in as_arrays]}


def prepared_call(frame, structures, spacing, assess):
    """OrbelinAssess (assess) or OrbelinPostProcess with every argument made
    beforehand as a ctypes object, post_process's arguments, and an answer
    struct per thread: the call converts nothing."""
    records, points = call_arrays(structure_list(structures, frame.shape[:2]))
    height, width, channels = frame.shape
    arguments = (ctypes.c_void_p(frame.ctypes.data), ctypes.c_uint32(channels), ctypes.c_int32(width),
                 ctypes.c_int32(height), ctypes.c_double(spacing), ctypes.c_int32(len(structures)), records,
                 ctypes.c_void_p(points.ctypes.data))
    if assess:
        function = orbelin.load_assess_library().OrbelinAssess
        arguments += (ctypes.byref(default_options()),)
        answer = AssessResult
    else:
        function = orbelin.load_library().OrbelinPostProcess
        answer = orbelin.GatePlacement
    mine = threading.local()

    def call():
        out = getattr(mine, "out", None)
        if out is None:
            out = mine.out = ctypes.byref(answer())
        function(*arguments, out)
    # The arrays the pointers point into live as long as the call.
    call.holds = (frame, points)
    return (call,)


class Many:
    """Frames placed in one call of post_process_many."""

    def __init__(self, calls):
        self.calls = calls

    def __call__(self):
        orbelin.post_process_many(self.calls)
        return len(self.calls)


def place(*call):
    """post_process, a prepared call of the library alone, or a Many: the
    frames placed."""
    if len(call) > 1:
        orbelin.post_process(*call)
        return 1
    done = call[0]()
    return done if isinstance(call[0], Many) else 1


def calls_per_second(calls, threads, seconds):
    """Calls completed per second by `threads` threads each looping over `calls`."""
    start = threading.Barrier(threads + 1)
    stop = threading.Event()
    counts = [0] * threads

    def worker(index):
        start.wait()
        n = 0
        while not stop.is_set():
            for call in calls:
                n += place(*call)
        counts[index] = n

    pool = [threading.Thread(target=worker, args=(i,)) for i in range(threads)]
    for t in pool:
        t.start()
    start.wait()
    began = time.perf_counter()
    time.sleep(seconds)
    stop.set()
    for t in pool:
        t.join()
    return sum(counts) / (time.perf_counter() - began)


def _one_process(kind, numpy_only, seconds):
    if numpy_only:
        orbelin.use_opencv(False)
    calls = workloads()[kind]
    for call in calls:
        place(*call)
    return calls_per_second(calls, 1, seconds)


def processes_per_second(kind, processes, seconds, numpy_only):
    """Calls per second of `processes` processes, one thread each, at once."""
    with concurrent.futures.ProcessPoolExecutor(processes) as pool:
        return sum(pool.map(_one_process, [kind] * processes, [numpy_only] * processes, [seconds] * processes))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=3.0, help="measured time of each cell (default 3)")
    parser.add_argument("--threads", default="1,4,8", help="thread counts, comma-separated (default 1,4,8)")
    parser.add_argument("--numpy", action="store_true", help="the binding without OpenCV")
    parser.add_argument("--processes", action="store_true", help="processes of one thread instead of threads")
    args = parser.parse_args()
    counts = [int(n) for n in args.threads.split(",")]
    if args.numpy:
        orbelin.use_opencv(False)

    work = workloads()
    for calls in work.values():  # load the library and warm the caches
        for call in calls:
            place(*call)
    print(f"orbelin {'numpy only' if args.numpy else 'with OpenCV'}, "
          f"{'processes' if args.processes else 'threads'}, {os.cpu_count()} cores, "
          f"load average before {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    unit = ("process", "processes") if args.processes else ("thread", "threads")
    print(f"{'calls/s':<18}" + "".join(f"{f'{n} ' + unit[n > 1]:>13}" for n in counts)
          + f"{'speed-up':>10}{'load':>7}")
    for kind, calls in work.items():
        rates = [processes_per_second(kind, n, args.seconds, args.numpy) if args.processes
                 else calls_per_second(calls, n, args.seconds) for n in counts]
        # The one-minute load average as the row ends: other work on the
        # machine shows in it.
        print(f"{kind:<18}" + "".join(f"{r:>13,.0f}" for r in rates) + f"{rates[-1] / rates[0]:>9.1f}x"
              + f"{os.getloadavg()[0]:>7.1f}")
        sys.stdout.flush()
    print(f"load average after {' '.join(f'{v:.2f}' for v in os.getloadavg())}")


if __name__ == "__main__":
    main()
