"""liborbelin_assess's C interface through the Python package's ctypes
layout of it (the one the package reads), on the committed samples: the
layout read field by field agrees with the JSON the library renders from the
same struct, the result agrees with OrbelinPostProcess to the bit, and the
checks and warnings are those the samples call for."""
import ctypes
import json
import os
import pathlib

import cv2
import numpy as np
import pytest

from orbelin._assess_native import AssessCall, AssessResult, assessment_json, default_options, load_assess_library
from orbelin._native import SegmentRecord

SAMPLES = pathlib.Path(os.environ["ORBELIN_SAMPLES"])


class Library:
    """The companion called from lists, as a C host fills the structs."""

    def __init__(self):
        self.lib = load_assess_library()

    def assess(self, frame, spacing, structures, options=None):
        """frame: HxWxC uint8 array; structures: [(label, [[x, y], ...]), ...]."""
        frame = np.ascontiguousarray(frame)
        height, width = frame.shape[:2]
        channels = 1 if frame.ndim == 2 else frame.shape[2]
        records = (SegmentRecord * max(1, len(structures)))()
        points = []
        for i, (label, outline) in enumerate(structures):
            records[i].label = label
            records[i].pointCount = len(outline)
            points.extend(outline)
        points = np.ascontiguousarray(np.array(points, np.int32).reshape(-1, 2))
        result = AssessResult()
        ok = self.lib.OrbelinAssess(frame.ctypes.data, channels, width, height, spacing, len(structures),
                                    records, points.ctypes.data if len(points) else None,
                                    ctypes.byref(options) if options is not None else None,
                                    ctypes.byref(result))
        return ok, result

    def json(self, result):
        return assessment_json(result)


@pytest.fixture(scope="module")
def lib():
    assert load_assess_library()._name == os.environ["ORBELIN_ASSESS_LIBRARY"]
    return Library()


def sample(name):
    data = json.loads((SAMPLES / f"{name}.json").read_text())
    frame = cv2.imread(str(SAMPLES / f"{name}.png"), cv2.IMREAD_COLOR)
    return frame, data["pixel_spacing"], [(s["label"], s["points"]) for s in data["structures"]]


def codes(result):
    return [result.warnings[i].code.decode() for i in range(result.warningCount)]


def exported(frame, spacing, structures):
    """OrbelinPostProcess from liborbelin itself, from the sentinel the header suggests."""
    core = ctypes.CDLL(os.environ["ORBELIN_LIBRARY"])
    core.OrbelinPostProcess.restype = ctypes.c_bool
    core.OrbelinPostProcess.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32, ctypes.c_int32,
                                        ctypes.c_double, ctypes.c_int32, ctypes.POINTER(SegmentRecord),
                                        ctypes.c_void_p, ctypes.c_void_p]
    records = (SegmentRecord * len(structures))()
    points = []
    for i, (label, outline) in enumerate(structures):
        records[i].label, records[i].pointCount = label, len(outline)
        points += [v for p in outline for v in p]
    points = (ctypes.c_int32 * len(points))(*points)
    placement = (ctypes.c_int32 * 3)(-2**31, -2**31, 0)
    ctypes.cast(ctypes.byref(placement, 8), ctypes.POINTER(ctypes.c_float))[0] = -1.0
    served = core.OrbelinPostProcess(frame.ctypes.data, 3, frame.shape[1], frame.shape[0], spacing, len(structures), records, points, placement)
    return served, placement


@pytest.mark.parametrize("name", [p.stem for p in sorted(SAMPLES.glob("*.json"))])
def test_fields_json_and_bits_agree(lib, name):
    frame, spacing, structures = sample(name)
    ok, r = lib.assess(frame, spacing, structures)
    assert ok
    j = json.loads(lib.json(r))
    assert j["served"] == bool(r.served) and j["placed"] == bool(r.placed)
    assert j["outcome"] == r.outcome.decode() and (j["reason"] or "") == r.reason.decode()
    assert j["method"] == r.method.decode() and (j["way"] or "") == r.way.decode()
    checks = j["checks"]
    unknown = {1: True, 0: False, -1: None}
    assert checks["in_frame"] == unknown[r.inFrame] and checks["in_sector"] == unknown[r.inSector]
    assert checks["sector"] == r.sectorSource.decode()
    assert checks["depth_cm"] == (None if not r.depthCm.known else round(r.depthCm.value, 2))
    margin = r.outflowTractMarginMm.get()
    assert checks["outflow_tract_margin_mm"] == (None if margin is None else round(margin, 2))
    assert [w["code"] for w in j["warnings"]] == codes(r)

    served, placement = exported(frame, spacing, structures)
    assert bool(r.served) == served
    if r.placed:
        assert (r.x, r.y) == (placement[0], placement[1]) == (j["x"], j["y"])
    if r.scored:
        assert ctypes.c_float(r.score).value == ctypes.cast(ctypes.byref(placement, 8),
                                                            ctypes.POINTER(ctypes.c_float))[0]


def test_wall_line_sample_off_the_sector_then_off_the_frame(lib):
    frame, _, structures = sample("method_a_wall_line")
    ok, r = lib.assess(frame, 0.031, structures)
    assert ok and r.placed and (r.inFrame, r.inSector) == (1, 0)
    assert "gate_outside_sector" in codes(r) and "gate_outside_frame" not in codes(r)
    ok, r = lib.assess(frame, 0.025, structures)
    assert ok and r.placed and r.x >= frame.shape[1] and (r.inFrame, r.inSector) == (0, 0)
    assert {"gate_outside_frame", "gate_outside_sector"} <= set(codes(r))


def test_inputs_that_look_wrong_warn(lib):
    frame, _, structures = sample("method_a_lvot")
    ok, r = lib.assess(frame, 0.31, structures + [(42, [[1, 1], [5, 1], [5, 5]])])
    assert ok
    assert {"pixel_size_implausible", "label_ids_unknown"} <= set(codes(r))
    message = r.warnings[codes(r).index("pixel_size_implausible")].message.decode()
    assert "millimetres" in message


@pytest.mark.parametrize("channels, outcome", [(1, "refused"), (2, "failed"), (5, "failed")])
def test_a_frame_neither_bgr_nor_bgra_is_said_so_in_plain_words(lib, channels, outcome):
    frame, spacing, structures = sample("method_a_lvot")
    grey = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY)
    ok, r = lib.assess(np.dstack([grey] * channels), spacing, structures)
    assert ok and r.outcome.decode() == outcome
    noun = "channel" if channels == 1 else "channels"
    assert r.reason.decode() == (f"the frame has {channels} {noun}; the library reads BGR (3 channels) or BGRA (4) "
                                 "frames only: widen a grey frame to BGR (as orbelin-gate and the Python package do)")
    for readable in (3, 4):
        ok, r = lib.assess(np.dstack([grey] * readable), spacing, structures)
        assert ok and r.outcome.decode() == "placed"


def test_options_out_of_range_are_refused(lib):
    frame, spacing, structures = sample("method_a_lvot")
    options = default_options()
    assert (options.gateLengthMm, options.maxAngleDeg) == (4.0, 20.0)
    options.gateLengthMm = 6.0
    ok, r = lib.assess(frame, spacing, structures, options)
    assert not ok and r.outcome == b"failed"


def many_call(frame, spacing, structures, options=None):
    """An OrbelinAssessCall, and the buffers its pointers point into."""
    records = (SegmentRecord * max(1, len(structures)))()
    for i, (label, outline) in enumerate(structures):
        records[i].label, records[i].pointCount = label, len(outline)
    points = np.ascontiguousarray(np.array([p for _, o in structures for p in o], np.int32).reshape(-1, 2))
    call = AssessCall(frame.ctypes.data, frame.shape[2], frame.shape[1], frame.shape[0], spacing, len(structures),
                      ctypes.addressof(records), points.ctypes.data,
                      ctypes.pointer(options) if options is not None else None)
    return call, (frame, records, points, options)


def test_many_calls_in_one_are_the_calls_one_by_one(lib):
    names = [p.stem for p in sorted(SAMPLES.glob("*.json"))]
    inputs = [sample(name) for name in names]
    bad = default_options()
    bad.maxAngleDeg = 0.0
    made = [many_call(*s) for s in inputs] + [many_call(*inputs[0], bad)]
    calls = (AssessCall * len(made))(*[c for c, _ in made])
    count = len(made)
    results, returned = (AssessResult * count)(), (ctypes.c_int32 * count)()
    lengths = (ctypes.c_size_t * count)()
    stride = 16384
    texts = ctypes.create_string_buffer(count * stride)
    assert lib.lib.OrbelinAssessMany(count, calls, results, returned, texts, stride, lengths)
    for i, s in enumerate(inputs + [inputs[0] + (bad,)]):
        ok, one = lib.assess(*s)
        assert returned[i] == ok and bytes(results[i]) == bytes(one)
        text = lib.json(one)
        assert lengths[i] == len(text) and texts.raw[i * stride:i * stride + len(text) + 1] == text.encode() + b"\0"
    assert list(returned) == [1] * len(inputs) + [0]

    # Too little room for a result's JSON: its length, and nothing written.
    small = ctypes.create_string_buffer(b"\x7f" * 8, 8)
    assert lib.lib.OrbelinAssessMany(1, calls, results, returned, small, 8, lengths)
    assert lengths[0] == len(lib.json(results[0])) and small.raw == b"\x7f" * 8
    # Without a JSON buffer only the results are written.
    assert lib.lib.OrbelinAssessMany(1, calls, results, returned, None, 0, None)


def test_many_calls_refuse_a_broken_layout(lib):
    results, returned, lengths = (AssessResult * 1)(), (ctypes.c_int32 * 1)(), (ctypes.c_size_t * 1)()
    call, _ = many_call(*sample("method_a_lvot"))
    calls = (AssessCall * 1)(call)
    many = lib.lib.OrbelinAssessMany
    assert not many(-1, calls, results, returned, None, 0, None)
    assert not many(1, None, results, returned, None, 0, None)
    assert not many(1, calls, None, returned, None, 0, None)
    assert not many(1, calls, results, None, None, 0, None)
    assert not many(1, calls, results, returned, ctypes.create_string_buffer(64), 64, None)
    assert many(0, None, None, None, None, 0, None)
