"""--sr and --presentation-state, checked by programs we did not write:
dciodvfy (dicom3tools) validates both objects against their IODs, DCMTK's
dsrdump and dcmpschk read them, pydicom reads the gate points back, and
Pillow's littleCMS opens the colour state's ICC profile."""
import io
import json
import math
import re
import os
import subprocess
import sys

import cv2
import numpy as np
import pydicom
import pytest
from PIL import Image, ImageCms

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import dicom_writer as dw  # noqa: E402

GATE = os.path.abspath(os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate"))
SAMPLES = os.path.abspath(os.environ.get("ORBELIN_SAMPLES", "samples"))
LOOP = os.path.join(SAMPLES, "cine", "loop.dcm")
LABELS = os.path.join(SAMPLES, "cine", "labels")
PRIVATE = "99ORBELIN"


def run(*args):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=120)


def dciodvfy_errors(path):
    """dciodvfy's errors; its warnings are listed in the README's round trip."""
    p = subprocess.run(["dciodvfy", str(path)], capture_output=True, text=True, timeout=60)
    return [l for l in (p.stdout + p.stderr).splitlines() if l.startswith("Error")]


def code(item):
    return item.ConceptNameCodeSequence[0].CodeValue


def walk(item):
    for child in getattr(item, "ContentSequence", []):
        yield child
        yield from walk(child)


def measured(report):
    """Frame -> (column, row, score) of each gate score measurement."""
    gates = {}
    for num in walk(report):
        if num.ValueType != "NUM" or code(num) != "GATE-SCORE":
            continue
        (point,) = [c for c in num.ContentSequence if c.ValueType == "SCOORD"]
        assert point.RelationshipType == "INFERRED FROM" and point.GraphicType == "POINT"
        (image,) = point.ContentSequence
        ref = image.ReferencedSOPSequence[0]
        frame = int(ref.ReferencedFrameNumber) if "ReferencedFrameNumber" in ref else 1
        score = float(num.MeasuredValueSequence[0].NumericValue)
        gates[frame] = (float(point.GraphicData[0]), float(point.GraphicData[1]), score)
    return gates


def frames_without_gate(report):
    return [str(t.TextValue) for t in walk(report) if t.ValueType == "TEXT" and code(t) == "NO-GATE"]


@pytest.fixture(scope="module")
def loop_outputs(tmp_path_factory):
    out = tmp_path_factory.mktemp("loop")
    p = run("--cine", LOOP, LABELS, "--sr", out / "sr.dcm", "--presentation-state", out / "ps.dcm")
    assert p.returncode == 0, p.stderr
    lines = [json.loads(l) for l in p.stdout.splitlines()][:-1]
    return out / "sr.dcm", out / "ps.dcm", lines


def test_loop_report_holds_each_placed_gate_and_each_reason(loop_outputs):
    sr, _, lines = loop_outputs
    assert dciodvfy_errors(sr) == []
    dump = subprocess.run(["dsrdump", str(sr)], capture_output=True, text=True, timeout=60)
    assert dump.returncode == 0 and "Imaging Measurement Report" in dump.stdout, dump.stderr

    report, source = pydicom.dcmread(sr), pydicom.dcmread(LOOP, stop_before_pixels=True)
    assert report.SOPClassUID == pydicom.uid.ComprehensiveSRStorage and report.Modality == "SR"
    assert report.StudyInstanceUID == source.StudyInstanceUID
    assert report.SeriesInstanceUID != source.SeriesInstanceUID
    assert (report.PatientName, report.PatientID) == (source.PatientName, source.PatientID)
    evidence = report.CurrentRequestedProcedureEvidenceSequence[0].ReferencedSeriesSequence[0]
    assert evidence.ReferencedSOPSequence[0].ReferencedSOPInstanceUID == source.SOPInstanceUID
    assert [s.CodingSchemeDesignator for s in report.CodingSchemeIdentificationSequence] == [PRIVATE]

    # The gate's pixel, and the score exactly as the JSON has it.
    gates = measured(report)
    placed = {l["frame"]: l for l in lines if l["placed"]}
    assert sorted(gates) == sorted(placed) and len(placed) == 14
    for frame, (column, row, score) in gates.items():
        assert (math.floor(column), math.floor(row)) == (placed[frame]["x"], placed[frame]["y"])
        assert score == placed[frame]["score"]
    assert frames_without_gate(report) == ["frame 10: exactly two structures",
                                           "frame 14: no placement method applies to these structures"]
    # The image library names every frame used, and the algorithm its version.
    library = [i for i in walk(report) if i.ValueType == "IMAGE" and i.RelationshipType == "CONTAINS"]
    assert [int(i.ReferencedSOPSequence[0].ReferencedFrameNumber) for i in library] == list(range(1, 17))
    versions = {str(t.TextValue) for t in walk(report) if t.ValueType == "TEXT" and code(t) == "111003"}
    with open(os.path.join(HERE, "..", "..", "include", "orbelin.h")) as f:
        assert any(f'"{v}"' in f.read() for v in versions) and len(versions) == 1


def test_loop_report_carries_the_assessments_depth_and_angle(loop_outputs):
    """Each placed frame's depth and angle are its line's checks (to their 0.01)."""
    sr, _, lines = loop_outputs
    values = {}
    for num in walk(pydicom.dcmread(sr)):
        if num.ValueType == "NUM" and code(num) in ("125107", "125106"):
            (point,) = [c for c in num.ContentSequence if c.ValueType == "SCOORD"]
            frame = int(point.ContentSequence[0].ReferencedSOPSequence[0].ReferencedFrameNumber)
            values[frame, code(num)] = float(num.MeasuredValueSequence[0].NumericValue)
    placed = [l for l in lines if l["placed"]]
    assert len(values) == 2 * len(placed) == 28
    for l in placed:
        assert round(values[l["frame"], "125107"], 2) == l["checks"]["depth_cm"]
        assert round(values[l["frame"], "125106"], 2) == l["checks"]["beam_flow_angle_deg"]


def checks_words(line):
    """How every output words a frame's checks."""
    codes = [w["code"].replace("_", " ") for w in line["warnings"]]
    if not line["placed"]:
        return "no gate to check" + ("; warnings: " + ", ".join(codes) if codes else "")
    return "checks failed: " + ", ".join(codes) if codes else "checks passed"


def groups(report):
    """Frame -> the measurement group of its gate."""
    found = {}
    for group in walk(report):
        if group.ValueType == "CONTAINER" and code(group) == "125007":
            (image,) = [i for i in walk(group) if i.ValueType == "IMAGE"][:1]
            found[int(image.ReferencedSOPSequence[0].ReferencedFrameNumber)] = group
    return found


def test_loop_report_carries_each_frames_checks_and_warnings(loop_outputs):
    """Each gate's checks as Yes or No, its warnings as code and sentence,
    and a Comment that says all of it; a frame without a gate says why and
    never that its checks passed."""
    sr, _, lines = loop_outputs
    report = pydicom.dcmread(sr)
    by_frame = groups(report)
    answers = {"373066001": True, "373067005": False}
    for l in lines:
        if not l["placed"]:
            assert l["frame"] not in by_frame
            continue
        items = {code(i): i for i in by_frame[l["frame"]].ContentSequence if i.ValueType == "CODE"}
        for concept, check in (("IN-FRAME", "in_frame"), ("IN-SECTOR", "in_sector"),
                               ("IN-OUTFLOW-TRACT", "in_outflow_tract")):
            assert answers[items[concept].ConceptCodeSequence[0].CodeValue] is l["checks"][check]
        texts = [(code(t), str(t.TextValue)) for t in by_frame[l["frame"]].ContentSequence if t.ValueType == "TEXT"]
        assert [v for c, v in texts if c == "GATE-WARNING"] == [f"{w['code']}: {w['message']}" for w in l["warnings"]]
        (comment,) = [v for c, v in texts if c == "121106"]
        assert comment == (f"frame {l['frame']}: score {l['score']:.3f}, depth {l['checks']['depth_cm']:.2f} cm, "
                           f"Doppler angle {l['checks']['beam_flow_angle_deg']:.1f} deg, method {l['method']}, "
                           f"{l['way']}; {checks_words(l)}")
        # Named for the viewer's arrow annotation, so that a viewer lists it.
        (tracking,) = [t for t in by_frame[l["frame"]].ContentSequence if code(t) == "112039"]
        assert str(tracking.TextValue) == f"Cornerstone3DTools@^0.1.0:ArrowAnnotate:sample gate, frame {l['frame']}"
    everything = " ".join(str(t.TextValue) for t in walk(report) if t.ValueType == "TEXT")
    assert everything.count("checks passed") == sum(l["placed"] and not l["warnings"] for l in lines)


def test_loop_presentation_state_draws_each_frame(loop_outputs):
    _, ps, lines = loop_outputs
    assert dciodvfy_errors(ps) == []
    check = subprocess.run(["dcmpschk", str(ps)], capture_output=True, text=True, timeout=60)
    assert check.returncode == 0 and "Test passed" in check.stdout + check.stderr, check.stdout + check.stderr

    state = pydicom.dcmread(ps)
    assert state.SOPClassUID == pydicom.uid.GrayscaleSoftcopyPresentationStateStorage
    assert state.PresentationLUTShape == "IDENTITY"
    referenced = state.ReferencedSeriesSequence[0].ReferencedImageSequence[0]
    assert [int(f) for f in referenced.ReferencedFrameNumber] == list(range(1, 17))
    by_frame = {int(a.ReferencedImageSequence[0].ReferencedFrameNumber): a
                for a in state.GraphicAnnotationSequence}
    assert sorted(by_frame) == list(range(1, 17))
    spacing_px_per_mm = 1 / (0.031 * 10)
    for l in lines:
        a = by_frame[l["frame"]]
        texts = [str(t.UnformattedTextValue) for t in a.TextObjectSequence]
        if not l["placed"]:
            assert texts[0].startswith("no gate: ") and "GraphicObjectSequence" not in a
            assert texts[1:] == ([checks_words(l)] if l["warnings"] else [])
            continue
        # The recording's frame says so on a third line (checked with the report's recording gate).
        assert texts[:2] == [f"score {l['score']:.3f}", checks_words(l)] and len(texts) <= 3
        circle, = [g for g in a.GraphicObjectSequence if g.GraphicType == "CIRCLE"]
        assert (math.floor(circle.GraphicData[0]), math.floor(circle.GraphicData[1])) == (l["x"], l["y"])
        # The beam from the apex the checks name through the gate, and the
        # sample volume 4 mm along it, centred on the gate.
        beam, volume = [np.array(g.GraphicData).reshape(-1, 2) for g in a.GraphicObjectSequence
                        if g.GraphicType == "POLYLINE"]
        apex = np.array([l["checks"]["apex"]["x"], l["checks"]["apex"]["y"]]) + 0.5
        assert np.allclose(beam[0], apex, atol=0.01)
        along = volume[1] - volume[0]
        assert np.linalg.norm(along) == pytest.approx(4 * spacing_px_per_mm, abs=1e-3)
        assert np.allclose(np.cross(beam[1] - beam[0], along / np.linalg.norm(along)), 0, atol=1e-2)
        assert np.allclose(volume.mean(axis=0), circle.GraphicData[:2], atol=1e-3)


def colour_frame():
    grey = cv2.imread(os.path.join(SAMPLES, "method_a_lvot.png"), cv2.IMREAD_GRAYSCALE)
    return cv2.merge([grey, np.roll(grey, 7, axis=1), 255 - grey])


def test_colour_frame_gets_a_colour_state_with_an_srgb_profile(tmp_path):
    frame = tmp_path / "colour.dcm"
    dw.write_us_dicom(frame, [colour_frame()], regions=[dw.region(0, 0, 639, 479, 0.031)])
    p = run(frame, os.path.join(SAMPLES, "method_a_lvot.json"), "--sr", tmp_path / "sr.dcm",
            "--presentation-state", tmp_path / "ps.dcm")
    assert p.returncode == 0, p.stderr
    line = json.loads(p.stdout)
    for out in ("sr.dcm", "ps.dcm"):
        assert dciodvfy_errors(tmp_path / out) == []
    state = pydicom.dcmread(tmp_path / "ps.dcm")
    assert state.SOPClassUID == pydicom.uid.ColorSoftcopyPresentationStateStorage
    # A single-frame image: references name no frame.
    assert "ReferencedFrameNumber" not in state.ReferencedSeriesSequence[0].ReferencedImageSequence[0]
    profile = ImageCms.ImageCmsProfile(io.BytesIO(state.ICCProfile))
    assert "sRGB" in ImageCms.getProfileDescription(profile)
    # littleCMS maps colours through it as through its own sRGB.
    colours = Image.fromarray(np.array([[[0, 0, 0], [255, 255, 255], [200, 30, 90], [20, 160, 240]]], np.uint8))
    through = ImageCms.applyTransform(colours, ImageCms.buildTransform(profile, ImageCms.createProfile("sRGB"), "RGB", "RGB"))
    assert np.abs(np.asarray(through, int) - np.asarray(colours, int)).max() <= 2
    report = pydicom.dcmread(tmp_path / "sr.dcm")
    ((column, row, score),) = measured(report).values()
    assert (math.floor(column), math.floor(row), score) == (line["x"], line["y"], line["score"])


@pytest.mark.parametrize("args, message", [
    ((os.path.join(SAMPLES, "method_a_lvot.png"), os.path.join(SAMPLES, "method_a_lvot.json"), "--sr", "x.dcm"),
     "is not a DICOM file"),
    (("--cine", LABELS, LABELS, "--presentation-state", "x.dcm"), "is not a DICOM file"),
    (("--batch", SAMPLES, "--sr", "x.dcm"), "go with one DICOM frame or with --cine"),
])
def test_dicom_outputs_need_a_dicom_source(args, message, tmp_path):
    p = subprocess.run([GATE, *args], capture_output=True, text=True, timeout=60, cwd=tmp_path)
    assert p.returncode == 1 and message in p.stderr and p.stdout == ""
    assert not (tmp_path / "x.dcm").exists()


def test_unwritable_report_exits_3_and_leaves_no_file(tmp_path):
    """The report's target is a folder: refused before the run, so that no
    frame is computed for it and no other output is written either."""
    (tmp_path / "sr.dcm").mkdir()
    p = run("--cine", LOOP, LABELS, "--sr", tmp_path / "sr.dcm", "--presentation-state", tmp_path / "ps.dcm")
    assert p.returncode == 3 and "sr.dcm': it exists and is a folder" in p.stderr and p.stdout == ""
    assert sorted(os.listdir(tmp_path)) == ["sr.dcm"] and os.listdir(tmp_path / "sr.dcm") == []


def test_committed_report_and_state_are_the_tools_for_the_committed_loop(loop_outputs):
    sr, ps, _ = loop_outputs
    committed = os.path.join(SAMPLES, "cine")
    for name in ("loop.sr.dcm", "loop.ps.dcm"):
        assert dciodvfy_errors(os.path.join(committed, name)) == []
    assert measured(pydicom.dcmread(os.path.join(committed, "loop.sr.dcm"))) == measured(pydicom.dcmread(sr))
    fresh, kept = pydicom.dcmread(ps), pydicom.dcmread(os.path.join(committed, "loop.ps.dcm"))
    assert fresh.GraphicAnnotationSequence == kept.GraphicAnnotationSequence


def masked(text):
    """Without what differs from run to run: new UIDs and the creation time."""
    text = re.sub(r'"1\.2\.276\.0\.7230010\.3\.[0-9.]+"', '"UID"', text)
    return re.sub(r"(Content Date/Time\s+:).*", r"\1 TIME", text)


def test_readme_round_trip_prints_what_the_readme_shows(tmp_path):
    with open(os.path.join(HERE, "..", "..", "README.md")) as f:
        readme = f.read()
    section = readme[readme.index("## DICOM out"):]
    commands = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    shown = re.search(r"```text\n(.*?)```", section, re.S).group(1)
    # The commands' paths, from a scratch folder that holds their outputs. (Not
    # pipefail: head closes its pipe early on purpose.)
    (tmp_path / "build" / "release").mkdir(parents=True)
    os.symlink(os.path.dirname(GATE), tmp_path / "build" / "release" / "tools")
    os.symlink(SAMPLES, tmp_path / "samples")
    p = subprocess.run(["bash", "-e", "-c", commands], capture_output=True, text=True,
                       timeout=120, cwd=tmp_path)
    assert p.returncode == 0, p.stderr
    assert masked(p.stdout) == masked(shown)


@pytest.mark.skipif("ORBELIN_ASSESSED_WRITER" not in os.environ, reason="the writer is built with the tests")
def test_depth_angle_and_beam_are_written_when_the_assessment_gives_them(tmp_path):
    """What only the assessment supplies, through the same writers."""
    frame = tmp_path / "grey.dcm"
    grey = cv2.imread(os.path.join(SAMPLES, "method_a_lvot.png"), cv2.IMREAD_GRAYSCALE)
    dw.write_us_dicom(frame, [grey], regions=[dw.region(0, 0, 639, 479, 0.031)])
    sr, ps = tmp_path / "sr.dcm", tmp_path / "ps.dcm"
    p = subprocess.run([os.environ["ORBELIN_ASSESSED_WRITER"], frame, sr, ps], capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    assert dciodvfy_errors(sr) == [] and dciodvfy_errors(ps) == []
    values, inferred_from = {}, {}
    for num in walk(pydicom.dcmread(sr)):
        if num.ValueType == "NUM":
            (coordinates,) = [c for c in num.ContentSequence if c.ValueType == "SCOORD"]
            inferred_from[code(num)] = (coordinates.GraphicType, np.array(coordinates.GraphicData).reshape(-1, 2))
            unit = num.MeasuredValueSequence[0].MeasurementUnitsCodeSequence[0].CodeValue
            values[code(num)] = (float(num.MeasuredValueSequence[0].NumericValue), unit)
    assert values == {"GATE-SCORE": (0.75, "1"), "125107": (7.5, "cm"), "125106": (12.5, "deg")}
    # The beam from its origin through the gate, and the sample volume along
    # it, in the presentation state; in the report, the score from the gate,
    # the depth from the sample volume, the angle from the beam.
    (a,) = pydicom.dcmread(ps).GraphicAnnotationSequence
    beam, volume = [np.array(g.GraphicData).reshape(-1, 2) for g in a.GraphicObjectSequence
                    if g.GraphicType == "POLYLINE"]
    gate = np.array([340.5, 236.5])
    direction = (gate - [320.5, 0.5]) / np.linalg.norm(gate - [320.5, 0.5])
    assert np.allclose(beam[0], [320.5, 0.5], atol=1e-3)
    assert np.allclose(np.cross(beam[1] - beam[0], direction), 0, atol=1e-2)
    assert np.allclose(volume[1] - volume[0], direction * 4 / 0.31, atol=1e-3)
    assert np.allclose(volume.mean(axis=0), gate, atol=1e-3)
    assert inferred_from["GATE-SCORE"][0] == "POINT" and np.allclose(inferred_from["GATE-SCORE"][1], [gate])
    assert inferred_from["125107"][0] == "POLYLINE" and np.allclose(inferred_from["125107"][1], volume, atol=1e-3)
    assert inferred_from["125106"][0] == "POLYLINE" and np.allclose(inferred_from["125106"][1], beam, atol=1e-3)


def test_loop_report_names_the_recordings_one_gate(loop_outputs, tmp_path):
    """The recording's gate is one of its placed frames' gates, in the report
    and on that frame in the presentation state; a single frame has none."""
    sr, ps, lines = loop_outputs
    (text,) = [str(t.TextValue) for t in walk(pydicom.dcmread(sr)) if t.ValueType == "TEXT" and code(t) == "RECORDING-GATE"]
    summary = json.loads(run("--cine", LOOP, LABELS).stdout.splitlines()[-1])["summary"]["recording_gate"]
    chosen = next(l for l in lines if l["frame"] == summary["frame"])
    assert text.startswith(f"frame {summary['frame']} at ({chosen['x']}, {chosen['y']}) px, ")
    assert "of the 14 placed frames" in text and f"{summary['distance_max_mm']:.2f} mm (max)" in text
    noted = [int(a.ReferencedImageSequence[0].ReferencedFrameNumber) for a in pydicom.dcmread(ps).GraphicAnnotationSequence
             if any(str(t.UnformattedTextValue).startswith("the recording's gate: 14 placed frames within ")
                    for t in a.get("TextObjectSequence", []))]
    assert noted == [summary["frame"]]
    frame = os.path.join(SAMPLES, "dicom", "frame.dcm")
    p = run(frame, os.path.join(SAMPLES, "dicom", "frame.seg.dcm"), "--sr", tmp_path / "one.dcm")
    assert p.returncode == 0, p.stderr
    assert not [t for t in walk(pydicom.dcmread(tmp_path / "one.dcm"))
                if "ConceptNameCodeSequence" in t and code(t) == "RECORDING-GATE"]


@pytest.mark.parametrize("asked", [False, True], ids=["without --sensitivity", "with --sensitivity"])
def test_the_report_carries_the_one_pixel_trial_when_asked(tmp_path, asked):
    """The apical wall-line sample as a DICOM frame: a one-pixel change of
    the aortic wall moves its gate by 5.69 mm, and another loses it."""
    still = os.path.join(SAMPLES, "apical", "a5c_wall_line_1024x768")
    with open(still + ".json") as f:
        spacing = json.load(f)["pixel_spacing"]
    frame = tmp_path / "frame.dcm"
    dw.write_us_dicom(frame, [cv2.cvtColor(cv2.imread(still + ".png"), cv2.COLOR_BGR2RGB)],
                      regions=[dw.region(0, 0, 1023, 767, spacing)])
    sr = tmp_path / "sr.dcm"
    p = run(frame, still + ".json", "--sr", sr, *(["--sensitivity"] if asked else []))
    assert p.returncode == 0, p.stderr
    line = json.loads(p.stdout)
    assert dciodvfy_errors(sr) == []
    report = pydicom.dcmread(sr)
    shifts = [n for n in walk(report) if n.ValueType == "NUM" and code(n) == "GATE-SHIFT-1PX"]
    texts = {}
    for t in walk(report):
        if t.ValueType == "TEXT":
            texts.setdefault(code(t), []).append(str(t.TextValue))
    if not asked:
        assert shifts == [] and "SENSITIVITY" not in texts
        assert not any("gate_sensitive_to_outline" in w for w in texts.get("GATE-WARNING", []))
        return
    trial = line["checks"]["sensitivity"]
    assert trial["lost"] == 1 and trial["largest_displacement_mm"] > 5
    (shift,) = shifts
    value = shift.MeasuredValueSequence[0]
    assert abs(float(value.NumericValue) - trial["largest_displacement_mm"]) <= 0.005
    assert value.MeasurementUnitsCodeSequence[0].CodeValue == "mm"
    (point,) = [c for c in shift.ContentSequence if c.ValueType == "SCOORD"]
    assert point.GraphicType == "POINT" and list(map(float, point.GraphicData)) == [line["x"] + 0.5, line["y"] + 0.5]
    assert "orbelin sample gate placement" in [str(c.TextValue) for c in shift.ContentSequence if c.ValueType == "TEXT"]
    (said,) = texts["SENSITIVITY"]
    lost = trial["lost_calls"][0]
    assert said.startswith(f"24 calls, each with one outline changed by one pixel: 23 placed a gate, moved by up to "
                           f"{trial['largest_displacement_mm']:.2f} mm (the aortic sinus outer wall shrunk; the limit is 2 mm)")
    assert f"1 placed none: the {lost['structure']} {lost['change']} ({lost['outcome']}: {lost['reason']})" in said
    # The line's warning, in the report too, and both in its one sentence.
    assert [w for w in texts["GATE-WARNING"] if w.startswith("gate_sensitive_to_outline: ")] == [
        "gate_sensitive_to_outline: " + w["message"] for w in line["warnings"] if w["code"] == "gate_sensitive_to_outline"]
    (comment,) = texts["121106"]
    assert "gate sensitive to outline" in comment and "1 of 24 one-pixel outline changes lose it" in comment
