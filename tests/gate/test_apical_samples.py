"""The apical samples (tools/samples/apical_samples.py): their geometry,
the gate orbelin-gate places on them, and the pulsed-wave captures' stored
gate as the tool reads it."""
import copy
import json
import math
import os
import subprocess
import sys

import cv2
import numpy as np
import pydicom
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import apical_samples  # noqa: E402
import apical_view as av  # noqa: E402
import pw_capture  # noqa: E402

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
READER = os.environ.get("ORBELIN_REFERENCE_GATE", "build/release/tools/print_reference_gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
APICAL = os.path.join(SAMPLES, "apical")
MAX_ANGLE = 20.0


def run(*args):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=120)


def lines(p):
    assert p.returncode == 0, p.stderr
    return [json.loads(line) for line in p.stdout.splitlines()]


def valve_distance_cm(labels, frame, gate, layout):
    """From `gate` along the tract's axis toward the valve to where the
    tract's label ends: the distance to the valve, as the label map draws it."""
    up, _ = layout.axis()
    step = 0
    while labels[int(round(gate[1] - up[1] * step)), int(round(gate[0] - up[0] * step))] == av.LVOT:
        step += 1
    return step * frame.ps


@pytest.mark.parametrize("layout", [av.FIVE_CHAMBER, apical_samples.LONG_AXIS], ids=["five-chamber", "long-axis"])
@pytest.mark.parametrize("size", apical_samples.SIZES)
def test_the_guideline_gate_lies_in_the_tract_before_the_valve(layout, size):
    frame = av.Frame(*size, ps=apical_samples.PIXEL_SPACING[size])
    labels = av.label_map(frame, av.shapes(layout), (av.LVOT, av.AORTIC_SINUS))
    gate = frame.px(av.guideline_gate(layout))
    assert labels[int(round(gate[1])), int(round(gate[0]))] == av.LVOT
    # Within two pixels of the guideline's distance, and well inside its 0.5 to 1.0 cm.
    assert abs(valve_distance_cm(labels, frame, gate, layout) - av.GUIDELINE_GATE_CM) <= 2 * frame.ps
    assert 0.5 <= av.GUIDELINE_GATE_CM <= 1.0


def sample_tract(name, size):
    """The drawn tract of a sample, outlined or not, as a mask of its frame."""
    layout = apical_samples.SAMPLES[name][0](size)
    return av.polygon_mask(apical_samples.frame_of(name, size), av.shapes(layout)["tract"])


def test_every_apical_still_places_a_trustworthy_gate_in_the_tract():
    """Each way's sample at each size: placed, inside the fan and the tract,
    the beam along the flow, nothing warned but the wall-line way's gate on
    the valve's own line."""
    results = {r["frame"]: r for r in lines(run("--batch", os.path.join(APICAL, "samples.list")))
               if "frame" in r}
    ways = set()
    for name in apical_samples.SAMPLES:
        for size in apical_samples.SIZES:
            r = results[os.path.join(APICAL, apical_samples.sample_name(name, size) + ".png")]
            expected = ["valve_distance_off"] if r["way"] == "wall-line way" else []
            assert r["outcome"] == "placed" and [w["code"] for w in r["warnings"]] == expected, (name, size, r)
            assert r["checks"]["in_sector"] and r["checks"]["beam_flow_angle_deg"] < MAX_ANGLE, (name, size)
            assert sample_tract(name, size)[r["y"], r["x"]] > 0, (name, size)
            assert r["checks"]["in_outflow_tract"] in (True, None)
            ways.add((r["method"], r["way"], r["route"]))
    assert ways == {("A", "outflow-tract way", None), ("A", "wall-line way", None),
                    ("B", "outflow-tract way", None), ("B", "septum way", "wall route")}


def test_the_apical_loop_keeps_its_gate_in_the_tract_and_the_side_view_still_warns():
    loop = os.path.join(APICAL, "cine")
    frames = [r for r in lines(run("--cine", os.path.join(loop, "loop.dcm"), os.path.join(loop, "loop.seg.dcm")))
              if "frame" in r]
    placed = [r for r in frames if r["placed"]]
    assert [r["frame"] for r in frames if not r["placed"]] == [10, 14]
    for r in placed:
        assert r["checks"]["in_outflow_tract"] and r["checks"]["in_sector"], r["frame"]
        assert r["checks"]["beam_flow_angle_deg"] < MAX_ANGLE and r["warnings"] == [], r["frame"]
    # The valve plane moves toward the apex in systole: the gate with it, by most of a centimetre.
    rows = [r["physical_y_mm"] for r in placed]
    assert 6.0 < max(rows) - min(rows) < 12.0
    side = lines(run(os.path.join(SAMPLES, "method_a_lvot.png"), os.path.join(SAMPLES, "method_a_lvot.json")))[0]
    assert [w["code"] for w in side["warnings"]] == ["beam_flow_angle_high", "valve_distance_off"]


def reference_gate(path):
    return subprocess.run([READER, str(path)], capture_output=True, text=True, timeout=60)


def test_the_capture_gate_read_as_worked_out_from_the_standard():
    """a5c_pw_1.dcm, as dcmdump shows it: the 2-D tissue region's corner
    (Region Location Min X0, Y0) is (192, 0), its Reference Pixel X0, Y0
    (the probe face) (320, 10) from that corner, and Doppler Sample Volume
    X, Y Position (10, 308) from the reference pixel: the gate is the
    frame's pixel (192 + 320 + 10, 0 + 10 + 308) = (522, 318)."""
    p = reference_gate(os.path.join(APICAL, "pw", "a5c_pw_1.dcm"))
    assert p.returncode == 0, p.stderr
    assert p.stdout.split() == ["522", "318"]


@pytest.mark.parametrize("name", sorted(pw_capture.CAPTURES))
def test_every_capture_reads_back_the_gate_it_was_written_with(name):
    layout, labels, seed = pw_capture.CAPTURES[name]
    layout = apical_samples.LONG_AXIS if layout == "long axis" else layout
    _, label_image, _, written = pw_capture.capture(copy.copy(layout), labels, seed)
    p = reference_gate(os.path.join(APICAL, "pw", name + ".dcm"))
    assert p.returncode == 0, p.stderr
    assert tuple(map(int, p.stdout.split())) == written
    # The sonographer's gate, scatter and all, lies in the tract.
    assert label_image[written[1], written[0]] == av.LVOT


def edited_capture(tmp_path, edit):
    ds = pydicom.dcmread(os.path.join(APICAL, "pw", "a5c_pw_1.dcm"))
    edit(ds.SequenceOfUltrasoundRegions)
    path = tmp_path / "capture.dcm"
    ds.save_as(path)
    return path


def move_gate_to_spectral(regions):
    tissue, doppler = regions
    doppler.DopplerSampleVolumeXPosition = tissue.DopplerSampleVolumeXPosition
    doppler.DopplerSampleVolumeYPosition = tissue.DopplerSampleVolumeYPosition
    del tissue.DopplerSampleVolumeXPosition, tissue.DopplerSampleVolumeYPosition


def second_plane(regions):
    move_gate_to_spectral(regions)
    extra = copy.deepcopy(regions[0])
    extra.RegionLocationMinX0 = extra.RegionLocationMaxX1 = 900
    regions.append(extra)


def gate_only_x(regions):
    del regions[0].DopplerSampleVolumeYPosition


def gate_outside(regions):
    regions[0].DopplerSampleVolumeYPosition = 600


def gate_none(regions):
    del regions[0].DopplerSampleVolumeXPosition, regions[0].DopplerSampleVolumeYPosition


# edit of the capture: (exit status, what is printed on stdout or stderr)
READER_CASES = {
    "in the spectral region's item": (move_gate_to_spectral, 0, "522 318"),
    "in the spectral item, two 2-D regions": (second_plane, 2, "2 2-D regions with bounds and a reference pixel"),
    "X without Y": (gate_only_x, 2, "Doppler Sample Volume X Position without the Y one"),
    "outside its 2-D region": (gate_outside, 2, "outside its 2-D region"),
    "none stored": (gate_none, 0, "none: "),
}


@pytest.mark.parametrize("case", sorted(READER_CASES))
def test_the_reader_places_or_refuses_a_stored_gate(tmp_path, case):
    edit, status, said = READER_CASES[case]
    p = reference_gate(edited_capture(tmp_path, edit))
    assert p.returncode == status, p.stderr
    assert said in (p.stdout if status == 0 else p.stderr)
