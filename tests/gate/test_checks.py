"""orbelin-gate's checks of a placed gate: the "checks" and "warnings" of
every result line, the warnings on stderr, --strict, the summaries'
counts, and the overlay's layout, on the committed samples and frames made
here (DICOM ones with pydicom)."""
import json
import os
import shutil
import subprocess
import sys

import cv2
import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import dicom_writer as dw  # noqa: E402

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
BAND = (24, 24, 24)  # the overlay band's background


def run(*args, env=None):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=120,
                          env=None if env is None else {**os.environ, **env})


def result(*args):
    p = run(*args)
    assert p.returncode == 0, p.stderr
    return json.loads(p.stdout), p.stderr


def sample(name):
    return os.path.join(SAMPLES, name + ".png"), os.path.join(SAMPLES, name + ".json")


def codes(r):
    return [w["code"] for w in r["warnings"]]


def structures_doc(name):
    with open(sample(name)[1]) as f:
        return json.load(f)


def write_json(path, doc):
    path.write_text(json.dumps(doc))
    return path


# cm per pixel: (in_frame, in_sector, gate codes) of the wall-line sample,
# whose gate lies beside the fan at the usual spacing and beyond the
# frame's right edge at a plausible smaller one.
WALL_LINE = {
    0.031: (True, False, {"gate_outside_sector"}),
    0.025: (False, False, {"gate_outside_frame", "gate_outside_sector"}),
}


@pytest.mark.parametrize("spacing", sorted(WALL_LINE))
def test_the_wall_line_gate_off_the_fan_and_off_the_frame_is_said(spacing):
    in_frame, in_sector, expected = WALL_LINE[spacing]
    r, stderr = result(*sample("method_a_wall_line"), "--pixel-spacing", spacing)
    assert r["placed"] and r["outcome"] == "placed" and r["way"] == "wall-line way"
    assert (r["checks"]["in_frame"], r["checks"]["in_sector"]) == (in_frame, in_sector)
    assert r["checks"]["sector"] == "sector found from the frame"
    gate_codes = {c for c in codes(r) if c.startswith("gate_")}
    assert gate_codes == expected
    for code in expected:
        assert f"orbelin-gate: warning: {code}: " in stderr


def test_the_wall_line_checks_reach_the_cine_summary(tmp_path):
    """Each frame's line keeps its codes; the summary counts frames per code."""
    frame, structures = sample("method_a_wall_line")
    (tmp_path / "frames").mkdir()
    for k in range(1, 4):
        shutil.copy(frame, tmp_path / "frames" / f"{k:03}.png")
    with open(structures) as f:
        line = json.dumps(json.load(f))
    (tmp_path / "s.jsonl").write_text((line + "\n") * 3)
    for spacing, (_, _, expected) in WALL_LINE.items():
        p = run("--cine", tmp_path / "frames", tmp_path / "s.jsonl", "--pixel-spacing", spacing)
        assert p.returncode == 0, p.stderr
        lines = [json.loads(l) for l in p.stdout.splitlines()]
        summary = lines[-1]["summary"]
        assert all(expected <= set(codes(l)) for l in lines[:-1])
        assert {c: n for c, n in summary["warnings"].items() if c.startswith("gate_")} == {c: 3 for c in expected}
        assert summary["depth_cm"]["min"] == summary["depth_cm"]["max"] == lines[0]["checks"]["depth_cm"]
        assert "frames warned: " in p.stderr and "frame 2: warning: gate_outside_sector" in p.stderr


def valve_distance_summary(lines):
    """The summary's valve distances as the frame lines give them: the
    range over the placed frames that measured one, and the frames warned."""
    measured = [l["checks"]["valve_distance_mm"] for l in lines
                if l.get("placed") and l["checks"]["valve_distance_mm"] is not None]
    warned = sum("valve_distance_off" in codes(l) for l in lines if "warnings" in l)
    return measured, warned


@pytest.mark.parametrize("args", [
    ["--cine", os.path.join(SAMPLES, "apical", "cine", "loop.dcm"), os.path.join(SAMPLES, "apical", "cine", "labels")],
    ["--cine", os.path.join(SAMPLES, "apical", "cine", "loop.dcm"), os.path.join(SAMPLES, "apical", "cine", "loop.seg.dcm")],
    ["--batch", SAMPLES],
], ids=["cine labels", "cine seg", "batch"])
def test_the_summaries_give_the_valve_distance_over_the_measured_frames(args):
    p = run(*args)
    assert p.returncode == 0, p.stderr
    *lines, last = [json.loads(l) for l in p.stdout.splitlines()]
    summary = last["summary"]
    measured, warned = valve_distance_summary(lines)
    assert len(measured) >= 4 and len(measured) < len(lines)  # frames not placed are left out
    got = summary["valve_distance_mm"]
    assert (got["min"], got["max"]) == (min(measured), max(measured))
    assert got["mean"] == pytest.approx(sum(measured) / len(measured), abs=0.01)
    assert summary["warnings"].get("valve_distance_off", 0) == warned
    said = f"  valve distance mean {got['mean']:.2f} mm, {got['min']:.2f} to {got['max']:.2f} ({len(measured)} frames)\n"
    assert said in p.stderr


def padded_frame(tmp_path, rows):
    """The lvot sample's frame on a black canvas `rows` high (and 16:9 wide)."""
    frame = cv2.imread(sample("method_a_lvot")[0])
    canvas = np.zeros((rows, max(frame.shape[1], rows * 16 // 9), 3), np.uint8)
    canvas[:frame.shape[0], :frame.shape[1]] = frame
    path = tmp_path / f"frame{rows}.png"
    cv2.imwrite(str(path), canvas)
    return path


def spacing_from_option(tmp_path, spacing, rows):
    return [padded_frame(tmp_path, rows), sample("method_a_lvot")[1], "--pixel-spacing", spacing]


def spacing_from_json(tmp_path, spacing, rows):
    doc = structures_doc("method_a_lvot")
    doc["pixel_spacing"] = spacing
    return [padded_frame(tmp_path, rows), write_json(tmp_path / "s.json", doc)]


def spacing_from_dicom(tmp_path, spacing, rows):
    frame = cv2.imread(str(padded_frame(tmp_path, rows)), cv2.IMREAD_GRAYSCALE)
    dcm = tmp_path / "f.dcm"
    region = dw.region(0, 0, frame.shape[1] - 1, rows - 1, spacing)
    dw.write_us_dicom(dcm, [frame], regions=[region])
    doc = structures_doc("method_a_lvot")
    del doc["pixel_spacing"]
    return [dcm, write_json(tmp_path / "s.json", doc)]


SOURCES = {"option": spacing_from_option, "json": spacing_from_json, "dicom": spacing_from_dicom}
# cm per pixel, rows: whether the frame's depth is no echo view's
SPACINGS = [(0.31, 480, True), (3.1, 480, True), (1e-300, 480, True), (0.031, 480, False), (0.014, 1080, False),
            (0.0085, 480, False), (0.062, 480, False)]


@pytest.mark.parametrize("source", sorted(SOURCES))
@pytest.mark.parametrize("spacing, rows, slip", SPACINGS)
def test_a_pixel_size_off_by_a_unit_warns_from_every_source(tmp_path, source, spacing, rows, slip):
    r, stderr = result(*SOURCES[source](tmp_path, spacing, rows))
    assert r["pixel_spacing_cm"] == spacing
    assert all(v is None or isinstance(v, (int, float)) for k, v in r["checks"].items() if k.endswith("_mm"))
    assert ("pixel_size_implausible" in codes(r)) == slip
    assert ("warning: pixel_size_implausible" in stderr) == slip
    if spacing == 0.31:
        message = next(w["message"] for w in r["warnings"] if w["code"] == "pixel_size_implausible")
        assert "149 cm deep" in message and "millimetres per pixel given as centimetres" in message


def test_a_recording_s_pixel_size_is_said_once_and_kept_on_every_line():
    loop, labels = os.path.join(SAMPLES, "cine", "loop.dcm"), os.path.join(SAMPLES, "cine", "labels")
    p = run("--cine", loop, labels, "--pixel-spacing", 3.1)
    assert p.returncode == 0, p.stderr
    lines = [json.loads(l) for l in p.stdout.splitlines()]
    summary = lines[-1]["summary"]
    assert all("pixel_size_implausible" in codes(l) for l in lines[:-1])
    assert summary["warnings"]["pixel_size_implausible"] == 16
    assert [w["code"] for w in summary["recording_warnings"]] == ["pixel_size_implausible"]
    assert p.stderr.count("pixel_size_implausible: A pixel size of 3.1 cm") == 1


def label_map_of(tmp_path, values):
    labels = np.zeros((480, 640), np.uint8)
    for k, (value, box) in enumerate(values):
        x, y, w, h = box
        labels[y:y + h, x:x + w] = value
    path = tmp_path / "labels.png"
    cv2.imwrite(str(path), labels)
    return path


def test_labels_that_are_no_structure_ids_warn_from_json_and_label_maps(tmp_path):
    frame, structures = sample("method_a_lvot")
    doc = structures_doc("method_a_lvot")
    doc["structures"].append({"label": 42, "points": [[1, 1], [5, 1], [5, 5]]})
    r, stderr = result(frame, write_json(tmp_path / "s.json", doc))
    assert codes(r) [-1:] == ["label_ids_unknown"] and r["placed"]
    assert "Label 42 is not a structure id" in r["warnings"][-1]["message"] and "label_ids_unknown" in stderr

    ids_and_42 = label_map_of(tmp_path, [(3, (300, 200, 80, 40)), (42, (10, 10, 20, 20))])
    r, _ = result(frame, ids_and_42, "--pixel-spacing", 0.031)
    assert "label_ids_unknown" in codes(r) and "labels_not_ids" not in codes(r)

    mask = label_map_of(tmp_path, [(255, (300, 200, 80, 40))])
    r, _ = result(frame, mask, "--pixel-spacing", 0.031)
    assert {"label_ids_unknown", "labels_not_ids"} <= set(codes(r))

    echo = tmp_path / "echo.png"
    cv2.imwrite(str(echo), cv2.imread(frame, cv2.IMREAD_GRAYSCALE))
    r, _ = result(frame, echo, "--pixel-spacing", 0.031)
    assert "labels_not_ids" in codes(r)
    r, _ = result(frame, os.path.join(SAMPLES, "method_a_lvot.labels.png"), "--pixel-spacing", 0.031)
    assert not {"label_ids_unknown", "labels_not_ids"} & set(codes(r))


def test_the_dicom_region_s_reference_pixel_checks_the_apex(tmp_path):
    frame = cv2.imread(sample("method_a_lvot")[0], cv2.IMREAD_GRAYSCALE)
    doc = structures_doc("method_a_lvot")
    del doc["pixel_spacing"]
    structures = write_json(tmp_path / "s.json", doc)
    for reference, off in [((320, 0), False), ((100, 300), True)]:
        region = dw.region(0, 0, 639, 479, 0.031)
        region.ReferencePixelX0, region.ReferencePixelY0 = reference
        dw.write_us_dicom(tmp_path / "f.dcm", [frame], regions=[region])
        r, _ = result(tmp_path / "f.dcm", structures)
        assert (r["checks"]["apex_reference_offset_px"] > 4) == off
        assert ("apex_off_reference" in codes(r)) == off


# The sample and the arguments after it: exit status. The beam meets the
# flow of the parasternal view at about 79 degrees, 15 mm before the valve;
# the apical five-chamber sample warns nothing.
APICAL = "apical/a5c_lvot_800x600"
STRICT = {
    ("method_a_lvot", "--strict"): 5,
    ("method_a_lvot", "--strict", "--max-angle", 90): 5,  # the valve distance still warns
    ("method_a_lvot", "--max-angle", 15): 0,
    (APICAL, "--strict"): 0,
    (APICAL, "--strict", "--max-angle", 5): 5,
    (APICAL, "--strict", "--overlay", "/nonexistent-folder/o.png"): 3,
}


@pytest.mark.parametrize("args", list(STRICT), ids=[" ".join(map(str, a)) for a in STRICT])
def test_strict_turns_a_warning_into_exit_5(args):
    name, *options = args
    p = run(*sample(name), *options)
    assert p.returncode == STRICT[args], p.stderr


def test_strict_batch_and_cine_exit_5_and_the_batch_summary_counts(tmp_path):
    p = run("--batch", SAMPLES, "--strict")
    assert p.returncode == 5
    assert "frames warned: beam_flow_angle_high 4, gate_outside_sector 1, valve_distance_off 3" in p.stderr
    assert "  depth mean " in p.stderr and "  beam-flow angle mean " in p.stderr
    p = run("--cine", os.path.join(SAMPLES, "cine", "loop.dcm"), os.path.join(SAMPLES, "cine", "labels"), "--strict")
    assert p.returncode == 5


@pytest.mark.parametrize("args", [["--max-angle", 0], ["--max-angle", 91], ["--max-angle", "nan"],
                                  ["--gate-length-mm", 2.9], ["--gate-length-mm", 5.1], ["--plot-fit-score"]])
def test_check_settings_out_of_range_are_usage_errors(args):
    p = run(*sample("method_a_lvot"), *args)
    assert p.returncode == 1 and "see --help" in p.stderr


def test_the_settings_reach_the_checks():
    r, _ = result(*sample("method_a_lvot"), "--gate-length-mm", 3, "--max-angle", 85)
    assert r["checks"]["gate_length_mm"] == 3 and "beam_flow_angle_high" not in codes(r)
    longer, _ = result(*sample("method_a_lvot"), "--gate-length-mm", 5)
    assert longer["checks"]["outflow_tract_margin_mm"] < r["checks"]["outflow_tract_margin_mm"]


def scaled_sample(tmp_path, name, factor, width=None, spacing=None, top=0):
    """A sample's frame and outlines scaled by `factor` (the frame then cut
    or widened to `width`, its first `top` rows cut off), its pixel size
    divided by it."""
    frame = cv2.imread(sample(name)[0])
    frame = cv2.resize(frame, None, fx=factor, fy=factor, interpolation=cv2.INTER_NEAREST)[top:]
    if width is not None:
        wide = np.zeros((frame.shape[0], width, 3), np.uint8)
        wide[:, :min(width, frame.shape[1])] = frame[:, :width]
        frame = wide
    doc = structures_doc(name)
    for s in doc["structures"]:
        s["points"] = [[round(x * factor), round(y * factor) - top] for x, y in s["points"]]
    doc["pixel_spacing"] = spacing or doc["pixel_spacing"] / factor
    cv2.imwrite(str(tmp_path / "f.png"), frame)
    return tmp_path / "f.png", write_json(tmp_path / "s.json", doc)


# name: (sample, scale, frame width or None, pixel size or None[, rows cut
# off the top]): frame sizes from a thumbnail to 4K, gates inside, at the
# edge, in the corner and off the frame.
LAYOUTS = {
    "sample": ("method_a_lvot", 1, None, None),
    "gate off the frame": ("method_a_wall_line", 1, None, 0.025),
    "gate at the right edge": ("method_a_lvot", 1, 343, None),
    "gate in the top right corner": ("method_a_lvot", 1, 343, None, 233),
    "thumbnail": ("method_b_septum", 0.15, None, None),
    "narrow tall": ("method_b_lvot", 1.5, 360, None),
    "4K": ("method_b_septum", 4.5, 3840, None),
    "refused": ("refused_set", 1, None, None),
    "no gate": ("no_method", 0.5, None, None),
}


@pytest.mark.parametrize("case", list(LAYOUTS))
def test_no_overlay_element_or_caption_is_cut(tmp_path, case):
    """Every element the overlay draws lies inside the picture, the caption
    lines in the band below the frame, none over another; and everything
    drawn in the band lies in an element's box (so the boxes tell the truth)."""
    frame, structures = scaled_sample(tmp_path, *LAYOUTS[case])
    out, layout = tmp_path / "o.png", tmp_path / "layout.json"
    p = run(frame, structures, "--overlay", out, env={"ORBELIN_GATE_OVERLAY_LAYOUT": str(layout)})
    assert p.returncode == 0, p.stderr
    picture = cv2.imread(str(out))
    shape = cv2.imread(str(frame)).shape
    drawn = json.loads(layout.read_text())
    assert drawn["size"] == [picture.shape[1], picture.shape[0]]
    assert drawn["frame"] == [0, 0, shape[1], shape[0]] and picture.shape[0] > shape[0]
    inside = lambda b: b[0] >= 0 and b[1] >= 0 and b[0] + b[2] <= picture.shape[1] and b[1] + b[3] <= picture.shape[0]  # noqa: E731
    for e in drawn["elements"]:
        assert inside(e["box"]), e
        x, y, w, h = e["box"]
        if e["what"] == "label" and w <= shape[1] and h <= shape[0]:  # over the frame, when it fits there
            assert x >= 0 and y >= 0 and x + w <= shape[1] and y + h <= shape[0], e
    captions = [e["box"] for e in drawn["elements"] if e["what"] == "caption"]
    assert len(captions) >= 3 and all(b[1] >= shape[0] for b in captions)
    assert all(a[1] + a[3] <= b[1] for a, b in zip(captions, captions[1:]))
    band = picture[shape[0]:].copy()
    for e in drawn["elements"]:
        x, y, w, h = e["box"]
        y0 = max(y - shape[0] - 2, 0)
        band[y0:max(y + h - shape[0] + 2, 0), max(x - 2, 0):x + w + 2] = BAND
    assert (band == BAND).all(), f"drawn outside every box: {np.argwhere((band != BAND).any(axis=2))[:5]}"
    if case == "gate off the frame":
        assert "gate_outside_frame" in p.stderr


def test_the_overlay_draws_the_sample_volume_at_its_length_and_a_1_cm_bar(tmp_path):
    out, layout = tmp_path / "o.png", tmp_path / "layout.json"
    # Half the usual pixel size: the 4 mm volume 26 pixels long.
    p = run(*sample("method_a_lvot"), "--pixel-spacing", 0.0155, "--overlay", out,
            env={"ORBELIN_GATE_OVERLAY_LAYOUT": str(layout)})
    r = json.loads(p.stdout)
    elements = json.loads(layout.read_text())["elements"]
    assert {"gate", "scale bar", "label", "caption", "legend"} <= {e["what"] for e in elements}
    picture = cv2.imread(str(out)).astype(int)
    # The bars across the beam (from the apex the checks found, through the
    # gate) lie 4 mm apart along it.
    apex = np.array([r["checks"]["apex"]["x"], r["checks"]["apex"]["y"]])
    gate = np.array([r["x"], r["y"]])
    beam = (gate - apex) / np.linalg.norm(gate - apex)
    across = np.array([-beam[1], beam[0]])
    half = 4 / (10 * r["pixel_spacing_cm"]) / 2

    def white_near(point):
        x, y = np.round(point).astype(int)
        return (picture[y - 1:y + 2, x - 1:x + 2] >= 200).all(axis=2).any()

    for side in (-1, 1):
        assert white_near(gate + side * half * beam + 7 * across)
        assert not white_near(gate + side * (half + 6) * beam + 7 * across)
    # The scale bar is 1 cm long, from tick to tick along its row.
    x, y, w, h = next(e["box"] for e in elements if e["what"] == "scale bar")
    white = np.flatnonzero((picture[y + h // 2, x:x + w] >= 200).all(axis=1))
    assert abs(white[-1] - white[0] - 1 / r["pixel_spacing_cm"]) <= 2
