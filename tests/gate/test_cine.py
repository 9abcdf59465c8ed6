"""orbelin-gate on DICOM files and recordings: decoding as a host would,
the pixel size from the region calibration, refusal of bad files, and the
cine mode's lines, summary, plot and overlays. Files are written here with
pydicom, another toolkit than the tool's reader."""
import json
import os
import pty
import subprocess
import sys

import cv2
import numpy as np
import pytest
from terminal import stderr_on_a_terminal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import cine_loop  # noqa: E402
import dicom_writer as dw  # noqa: E402
import view  # noqa: E402

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
WIDTH, HEIGHT = 640, 480
# Within the fan, clear of the overlay's sector outline, scale bar and band:
# the frame's own pixels.
INSIDE = (slice(150, 400), slice(200, 440))


def run(*args, timeout=120):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=timeout)


def result(*args):
    p = run(*args)
    assert p.returncode == 0, p.stderr
    return json.loads(p.stdout)


def cine(*args):
    """The frame lines and the summary of a cine run that must succeed."""
    p = run("--cine", *args)
    assert p.returncode == 0, p.stderr
    lines = [json.loads(line) for line in p.stdout.splitlines()]
    return lines[:-1], lines[-1]["summary"]


def sample_frame():
    return cv2.imread(os.path.join(SAMPLES, "method_a_lvot.png"), cv2.IMREAD_GRAYSCALE)


def sample_structures():
    return os.path.join(SAMPLES, "method_a_lvot.json")


def structures_without_spacing(tmp_path):
    with open(sample_structures()) as f:
        doc = json.load(f)
    del doc["pixel_spacing"]
    path = tmp_path / "s.json"
    path.write_text(json.dumps(doc))
    return path


def whole_frame(delta_x=0.04, delta_y=None, **kwargs):
    return dw.region(0, 0, WIDTH - 1, HEIGHT - 1, delta_x, delta_y, **kwargs)


def colour_frame():
    grey = sample_frame()
    return cv2.merge([grey, np.roll(grey, 7, axis=1), 255 - grey])


def ybr_to_bgr(ybr):
    y, cb, cr = (ybr[..., i].astype(np.float64) for i in range(3))
    bgr = np.stack([y + 1.772 * (cb - 128), y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128),
                    y + 1.402 * (cr - 128)], axis=-1)
    return np.clip(np.round(bgr), 0, 255).astype(np.uint8)


def expected_ybr_full(bgr):
    return ybr_to_bgr(dw._ybr_full(bgr))


def expected_ybr_422(bgr):
    ybr = dw._ybr_full(bgr).astype(np.uint16)
    pairs = ybr.reshape(ybr.shape[0], -1, 2, 3)
    pairs[:, :, :, 1:] = ((pairs[:, :, 0, 1:] + pairs[:, :, 1, 1:] + 1) // 2)[:, :, None, :]
    return ybr_to_bgr(pairs.reshape(ybr.shape).astype(np.uint8))


def expected_jpeg(frame):
    return cv2.imdecode(np.frombuffer(dw._jpeg(frame, dw.JPEG_QUALITY), np.uint8), cv2.IMREAD_COLOR)


# name: (frame, writer arguments, the BGR a host would see, largest difference allowed)
DECODINGS = {
    "grey": (sample_frame, {}, lambda f: cv2.cvtColor(f, cv2.COLOR_GRAY2BGR), 0),
    "rgb": (colour_frame, {"photometric": "RGB"}, lambda f: f, 0),
    # The YBR to RGB conversion is the standard's, in DCMTK's integer rounding.
    "ybr_full": (colour_frame, {"photometric": "YBR_FULL"}, expected_ybr_full, 2),
    "ybr_full_422": (colour_frame, {"photometric": "YBR_FULL_422"}, expected_ybr_422, 2),
    "jpeg_grey": (sample_frame, {"jpeg": True}, expected_jpeg, 1),
    "jpeg_ybr_full_422": (colour_frame, {"jpeg": True}, expected_jpeg, 1),
}


@pytest.mark.parametrize("name", sorted(DECODINGS))
def test_dicom_frame_reaches_the_library_as_the_host_sees_it(tmp_path, name):
    make, options, expected, tolerance = DECODINGS[name]
    frame = make()
    dcm = tmp_path / "f.dcm"
    dw.write_us_dicom(dcm, [frame], regions=[whole_frame(0.0371)], **options)
    empty = tmp_path / "empty.json"
    empty.write_text('{"structures": []}')
    result(dcm, empty, "--overlay", tmp_path / "o.png")
    seen = cv2.imread(str(tmp_path / "o.png")).astype(int)[INSIDE]
    assert np.abs(seen - expected(frame).astype(int)[INSIDE]).max() <= tolerance
    # The pixel size is the one written, and the gate the one the PNG frame gets.
    r = result(dcm, structures_without_spacing(tmp_path))
    png = result(os.path.join(SAMPLES, "method_a_lvot.png"), sample_structures())
    assert r["pixel_spacing_cm"] == 0.0371
    assert (r["x"], r["y"]) == (png["x"], png["y"])


def lvot_region_bounds():
    with open(sample_structures()) as f:
        points = np.concatenate([np.array(s["points"]) for s in json.load(f)["structures"]])
    return points.min(axis=0), points.max(axis=0)


LOW, HIGH = lvot_region_bounds()
AROUND = (int(LOW[0]) - 5, int(LOW[1]) - 5, int(HIGH[0]) + 5, int(HIGH[1]) + 5)
BESIDE = (0, 0, int(LOW[0]) - 1, HEIGHT - 1)

# name: (regions, spacing read or a fragment of the complaint)
CALIBRATIONS = {
    "the region holding the structures, not the one beside": (
        [dw.region(*BESIDE, 0.09), whole_frame(0.05)], 0.05),
    "the smallest of nested regions": ([whole_frame(0.05), dw.region(*AROUND, 0.03)], 0.03),
    "deltas equal but for rounding": ([whole_frame(0.04, 0.0400001)], 0.04000005),
    "no sequence": (None, "has no Sequence of Ultrasound Regions"),
    "no 2-D tissue region": ([whole_frame(spatial=3)], "is a bounded 2-D tissue image"),
    "no region holding the structures": ([dw.region(*BESIDE, 0.09)], "no 2-D tissue region holds the structures"),
    "not in cm": ([whole_frame(units=0)], "is calibrated in no unit along X, not cm"),
    "pixels not square": ([whole_frame(0.04, 0.05)], "0.04 x 0.05 cm, not square"),
    "no delta": ([whole_frame(0.0)], "PhysicalDeltaX 0, not a pixel size"),
}


@pytest.mark.parametrize("name", list(CALIBRATIONS))
def test_pixel_size_comes_from_the_region_holding_the_structures(tmp_path, name):
    regions, expected = CALIBRATIONS[name]
    dcm = tmp_path / "f.dcm"
    dw.write_us_dicom(dcm, [sample_frame()], regions=regions or ())
    structures = structures_without_spacing(tmp_path)
    p = run(dcm, structures)
    if isinstance(expected, float):
        assert p.returncode == 0, p.stderr
        assert json.loads(p.stdout)["pixel_spacing_cm"] == pytest.approx(expected, rel=1e-12)
        return
    assert p.returncode == 2 and p.stdout == ""
    assert expected in p.stderr and "give --pixel-spacing" in p.stderr
    # --pixel-spacing always wins.
    assert result(dcm, structures, "--pixel-spacing", 0.02)["pixel_spacing_cm"] == 0.02


def test_a_structures_file_spacing_must_agree_with_the_calibration(tmp_path):
    dcm = tmp_path / "f.dcm"
    dw.write_us_dicom(dcm, [sample_frame()], regions=[whole_frame(view.PIXEL_SPACING)])
    assert result(dcm, sample_structures())["pixel_spacing_cm"] == view.PIXEL_SPACING  # the JSON's too
    dw.write_us_dicom(dcm, [sample_frame()], regions=[whole_frame(0.05)])
    p = run(dcm, sample_structures())
    assert p.returncode == 2 and "disagrees with the 0.05 cm" in p.stderr
    uncalibrated = tmp_path / "u.dcm"
    dw.write_us_dicom(uncalibrated, [sample_frame()])
    assert result(uncalibrated, sample_structures())["pixel_spacing_cm"] == view.PIXEL_SPACING


def damaged_jpeg(tmp_path, name, marker, damaged):
    """JPEG data whose marker walk meets a TEM marker before the frame header:
    `marker` (a table's marker and what follows) replaced by `damaged`."""
    ds = dw.us_dataset([sample_frame()], jpeg=True, regions=[whole_frame()])
    assert marker in ds.PixelData and len(marker) == len(damaged)
    ds.PixelData = ds.PixelData.replace(marker, damaged, 1)
    path = tmp_path / name
    ds.save_as(str(path), write_like_original=False)
    return path


def broken_files(tmp_path):
    good = tmp_path / "multi_frame.dcm"
    dw.write_us_dicom(good, [sample_frame()] * 3, regions=[whole_frame()], frame_time_ms=40)
    data = good.read_bytes()
    cases = {}

    def write(name, content):
        (tmp_path / name).write_bytes(content)
        cases[name] = tmp_path / name

    write("not_dicom.dcm", b"\x89PNG\r\n" + b"\0" * 400)
    write("preamble_only.dcm", b"\0" * 128 + b"DICM")
    write("truncated.dcm", data[: len(data) // 2])
    no_pixels = tmp_path / "no_pixels.dcm"
    dw.write_us_dicom(no_pixels, [sample_frame()], regions=[whole_frame()], pixel_data=False)
    cases["no_pixels.dcm"] = no_pixels
    # JPEG baseline data under the JPEG 2000 transfer syntax: a lying file.
    ds = dw.us_dataset([sample_frame()], jpeg=True, regions=[whole_frame()])
    ds.file_meta.TransferSyntaxUID = "1.2.840.10008.1.2.4.90"
    ds.save_as(str(tmp_path / "j2k.dcm"), write_like_original=False)
    cases["j2k.dcm"] = tmp_path / "j2k.dcm"
    ds = dw.us_dataset([sample_frame()], jpeg=True, regions=[whole_frame()])
    ds.PixelData = ds.PixelData[:200] + b"\0" * (len(ds.PixelData) - 200)  # the JPEG stream zeroed
    ds.save_as(str(tmp_path / "bad_jpeg.dcm"), write_like_original=False)
    cases["bad_jpeg.dcm"] = tmp_path / "bad_jpeg.dcm"
    cases["tem.dcm"] = damaged_jpeg(tmp_path, "tem.dcm", b"\xff\xdb", b"\xff\x01")
    # A fill byte (FF FF) before the TEM: the decoder's walk steps one byte on.
    cases["fill_tem.dcm"] = damaged_jpeg(tmp_path, "fill_tem.dcm", b"\xff\xdb\x00", b"\xff\xff\x01")
    cases["multi_frame.dcm"] = good
    return cases


# file: a fragment of the message
BROKEN = {
    "not_dicom.dcm": "is not a DICOM file",
    "preamble_only.dcm": "is not a readable DICOM file",
    "truncated.dcm": "cut short or damaged",
    "no_pixels.dcm": "has no pixel data",
    "j2k.dcm": "cannot decode frame 1",
    "bad_jpeg.dcm": "cannot decode frame 1",
    "tem.dcm": "has a broken marker sequence",
    "fill_tem.dcm": "has a broken marker sequence",
    "multi_frame.dcm": "holds 3 frames; run them with --cine",
}


def test_bad_dicom_files_are_named_and_exit_2(tmp_path):
    files = broken_files(tmp_path)
    for name, fragment in BROKEN.items():
        p = run(files[name], sample_structures(), timeout=30)
        assert p.returncode == 2 and p.stdout == "", (name, p.returncode, p.stderr)
        assert fragment in p.stderr and name in p.stderr, (name, p.stderr)


def test_bad_dicom_recordings_exit_2(tmp_path):
    """A file that cannot be opened stops the run; a frame that cannot be
    decoded is that frame's error line."""
    files = broken_files(tmp_path)
    structures = tmp_path / "s.jsonl"
    structures.write_text('{"structures": []}\n')
    for name in ("not_dicom.dcm", "truncated.dcm", "no_pixels.dcm", "tem.dcm", "fill_tem.dcm"):
        p = run("--cine", files[name], structures, timeout=30)
        assert p.returncode == 2 and p.stdout == "" and BROKEN[name] in p.stderr, (name, p.stderr)
    for name in ("bad_jpeg.dcm", "j2k.dcm"):
        p = run("--cine", files[name], structures, timeout=30)
        assert p.returncode == 2, name
        lines = [json.loads(l) for l in p.stdout.splitlines()]
        assert "cannot decode frame 1" in lines[0]["error"] and lines[1]["summary"]["errors"] == 1, name


def write_cine(folder, pairs, pixel_spacing=0.04, **dicom):
    return cine_loop.write_loop(str(folder), [f for f, _ in pairs], [m for _, m in pairs],
                                pixel_spacing=pixel_spacing, **dicom)


def test_still_loop_has_no_spread(tmp_path):
    loop = write_cine(tmp_path, list(cine_loop.still(8)), frame_time_ms=25)
    lines, summary = cine(loop, tmp_path / "labels")
    assert [(l["frame"], l["time_ms"]) for l in lines] == [(k + 1, 25.0 * k) for k in range(8)]
    assert len({(l["x"], l["y"]) for l in lines}) == 1
    assert len({l["score"] for l in lines}) > 1  # the speckle changes, the gate does not
    assert (summary["placed"], summary["not_placed"], summary["refused"], summary["errors"]) == (8, 0, 0, 0)
    assert summary["gate_sd_mm"] == {"x": 0, "y": 0} and summary["largest_jump_mm"] == 0
    assert summary["gate_mean_mm"] == {"x": lines[0]["physical_x_mm"], "y": lines[0]["physical_y_mm"]}


OFFSETS = [(0, 0), (3, 0), (3, 4), (0, 4), (-5, 2), (7, -3), (0, 0), (2, 2)]


def moving_folder(tmp_path, pixel_spacing, offsets=OFFSETS):
    """The moving loop as a folder of numbered PNG frames and a JSON Lines file."""
    (tmp_path / "frames").mkdir()
    lines = []
    for k, (frame, labels) in enumerate(cine_loop.shifting(offsets)):
        cv2.imwrite(str(tmp_path / "frames" / f"img{k + 10}.png"), frame)
        lines.append(json.dumps(cine_loop.structures_line(labels, pixel_spacing)))
    (tmp_path / "s.jsonl").write_text("\n".join(lines) + "\n")
    return tmp_path / "frames", tmp_path / "s.jsonl"


def test_moving_loop_gives_the_spread_and_largest_jump_of_its_motion(tmp_path):
    """The whole view moves by whole pixels: the gate moves with it."""
    frames, structures = moving_folder(tmp_path, 0.05)
    lines, summary = cine(frames, structures, "--jobs", 3)
    assert [l["frame"] for l in lines] == [k + 10 for k in range(len(OFFSETS))]
    assert all(l["time_ms"] is None for l in lines)
    base = np.array([lines[0]["x"], lines[0]["y"]])
    gates = np.array([[l["x"], l["y"]] for l in lines])
    assert (gates - base == np.array(OFFSETS)).all()
    mm = np.array(OFFSETS) * 0.5
    # Millimetres are given to 0.01 mm.
    assert summary["gate_sd_mm"]["x"] == pytest.approx(mm[:, 0].std(), abs=0.005)
    assert summary["gate_sd_mm"]["y"] == pytest.approx(mm[:, 1].std(), abs=0.005)
    jumps = np.hypot(*np.diff(mm, axis=0).T)
    assert summary["largest_jump_mm"] == pytest.approx(jumps.max()) == 6.5
    assert summary["largest_jump_frames"] == [14, 15]


def test_recording_gate_is_a_placed_gate_one_outlying_frame_does_not_move(tmp_path):
    """A slipped segmentation on one frame leaves the recording's one gate where it was."""
    steady = [(0, 0), (1, 0), (0, 1), (1, 1), (0, 0)]
    gates = {}
    for name, offsets in (("steady", steady), ("outlier", steady + [(40, -25)])):
        (tmp_path / name).mkdir()
        lines, summary = cine(*moving_folder(tmp_path / name, 0.05, offsets))
        gates[name] = summary["recording_gate"]
        chosen = next(l for l in lines if l["frame"] == gates[name]["frame"])
        assert (gates[name]["x_mm"], gates[name]["y_mm"]) == (chosen["physical_x_mm"], chosen["physical_y_mm"])
        assert gates[name]["from_frames"] == [l["frame"] for l in lines]
    assert {k: gates["outlier"][k] for k in ("frame", "x_mm", "y_mm")} == \
        {k: gates["steady"][k] for k in ("frame", "x_mm", "y_mm")}
    # The outlier is 40 and 25 pixels of 0.5 mm from the chosen gate, give or take a pixel.
    assert gates["outlier"]["distance_max_mm"] == pytest.approx(np.hypot(20, 12.5), abs=0.8)
    assert gates["steady"]["distance_max_mm"] <= 0.71


def test_recording_gate_of_a_loop_without_a_placed_frame_says_so(tmp_path):
    (tmp_path / "frames").mkdir()
    frame = cv2.imread(os.path.join(SAMPLES, "no_method.png"))
    with open(os.path.join(SAMPLES, "no_method.json")) as f:
        line = json.dumps(json.load(f))
    for k in range(2):
        cv2.imwrite(str(tmp_path / "frames" / f"img{k}.png"), frame)
    (tmp_path / "s.jsonl").write_text(line + "\n" + line + "\n")
    _, summary = cine(tmp_path / "frames", tmp_path / "s.jsonl")
    assert summary["placed"] == 0
    assert summary["recording_gate"] == {"frame": None, "why_none": "no frame placed a gate"}


def test_cine_lines_are_in_frame_order_whatever_the_jobs(tmp_path):
    """A beat over 48 frames, longer than the committed loop."""
    loop = write_cine(tmp_path, list(cine_loop.beating(48, {4: (1, 3), 30: (3,)})), frame_time_ms=20.8, jpeg=True)
    one = run("--cine", loop, tmp_path / "labels", "--jobs", 1)
    many = run("--cine", loop, tmp_path / "labels", "--jobs", 8)
    assert one.returncode == many.returncode == 0
    assert one.stdout == many.stdout
    lines = [json.loads(l) for l in one.stdout.splitlines()]
    assert [l["frame"] for l in lines[:-1]] == list(range(1, 49))
    assert lines[-1]["summary"]["placed"] == 46


@pytest.mark.parametrize("loop", ["apical/cine", "cine"])
def test_a_recordings_frames_are_measured_from_its_first_frame_s_fan(loop):
    """The speckle moves each frame's own search by a fraction of a pixel;
    the recording's frames share the first frame's, whatever the jobs."""
    folder = os.path.join(SAMPLES, *loop.split("/"))
    one = run("--cine", os.path.join(folder, "loop.dcm"), os.path.join(folder, "loop.seg.dcm"), "--jobs", 1)
    many = run("--cine", os.path.join(folder, "loop.dcm"), os.path.join(folder, "loop.seg.dcm"), "--jobs", 8)
    assert one.returncode == many.returncode == 0
    assert one.stdout == many.stdout
    lines = [json.loads(l) for l in one.stdout.splitlines()[:-1]]
    assert len({json.dumps(l["checks"]["apex"]) for l in lines}) == 1
    assert {l["checks"]["sector"] for l in lines[1:]} == {"sector held from an earlier frame"}


def test_a_fan_that_moves_mid_recording_is_searched_again(tmp_path):
    """From the fourth frame on the picture lies 20 pixels further right: that
    frame's own search is the fan of the frames after it."""
    def moved(picture):
        out = np.zeros_like(picture)
        out[:, 20:] = picture[:, :-20]
        return out
    pairs = [(moved(f), moved(m)) if k >= 3 else (f, m) for k, (f, m) in enumerate(cine_loop.still(7))]
    loop = write_cine(tmp_path, pairs)
    one = run("--cine", loop, tmp_path / "labels", "--jobs", 1)
    many = run("--cine", loop, tmp_path / "labels", "--jobs", 8)
    assert one.returncode == many.returncode == 0 and one.stdout == many.stdout
    lines = [json.loads(l) for l in one.stdout.splitlines()[:-1]]
    apexes = [l["checks"]["apex"] for l in lines]
    assert apexes[0] == apexes[1] == apexes[2] != apexes[3] == apexes[4] == apexes[5] == apexes[6]
    assert 19 < apexes[3]["x"] - apexes[0]["x"] < 21
    assert [l["checks"]["sector"] == "sector found from the frame" for l in lines] == [True, False, False, True,
                                                                                       False, False, False]


def test_frame_times_from_the_frame_time_vector(tmp_path):
    """Each entry is the time since the frame before."""
    pairs = list(cine_loop.still(4))
    ds = dw.us_dataset([f for f, _ in pairs], regions=[whole_frame()])
    ds.FrameTimeVector = [0, 30, 40, 30]
    ds.FrameIncrementPointer = 0x00181065
    ds.save_as(str(tmp_path / "loop.dcm"), write_like_original=False)
    (tmp_path / "labels").mkdir()
    for k, (_, labels) in enumerate(pairs):
        cv2.imwrite(str(tmp_path / "labels" / f"{k + 1}.png"), labels)
    lines, _ = cine(tmp_path / "loop.dcm", tmp_path / "labels")
    assert [l["time_ms"] for l in lines] == [0, 30, 70, 100]


def test_committed_loop_summary_is_the_one_the_readme_shows():
    loop, labels = os.path.join(SAMPLES, "apical", "cine", "loop.dcm"), os.path.join(SAMPLES, "apical", "cine", "labels")
    p = run("--cine", loop, labels)
    assert p.returncode == 0, p.stderr
    lines = p.stdout.splitlines()
    summary = json.loads(lines[-1])["summary"]
    assert len(lines) == 17 and json.loads(lines[-2])["time_ms"] == 937.5
    assert (summary["placed"], summary["not_placed"], summary["refused"]) == (14, 1, 1)
    assert summary["refused_reasons"] == {"exactly two structures": 1}
    assert summary["not_placed_reasons"] == {"no placement method applies to these structures": 1}
    # The gate rides the valve plane, 1 cm toward the apex within the first
    # sixth of the beat: jumps of some millimetres between frames.
    assert 0 < summary["gate_sd_mm"]["x"] < 3 and 0 < summary["largest_jump_mm"] < 8
    assert 0.8 < summary["score_min"] <= summary["score_mean"] < 1
    with open(os.path.join(SAMPLES, "..", "README.md")) as f:
        readme = f.read()
    assert lines[-1] in readme and p.stderr in readme


def test_video_frames_and_missing_structures(tmp_path):
    """A video gives frame times from its rate; a frame without its label map
    is an error line, the others still go through, and the run exits 2."""
    pairs = list(cine_loop.still(5))
    video = cv2.VideoWriter(str(tmp_path / "loop.avi"), cv2.VideoWriter_fourcc(*"MJPG"), 20.0, (WIDTH, HEIGHT))
    (tmp_path / "labels").mkdir()
    for k, (frame, labels) in enumerate(pairs):
        video.write(cv2.cvtColor(frame, cv2.COLOR_GRAY2BGR))
        if k != 2:
            cv2.imwrite(str(tmp_path / "labels" / f"{k + 1}.png"), labels)
    video.release()
    p = run("--cine", tmp_path / "loop.avi", tmp_path / "labels", "--pixel-spacing", 0.04)
    assert p.returncode == 2
    lines = [json.loads(l) for l in p.stdout.splitlines()]
    assert [l["time_ms"] for l in lines[:-1]] == [0, 50, 100, 150, 200]
    assert "no label map numbered 3" in lines[2]["error"]
    assert lines[-1]["summary"]["placed"] == 4 and lines[-1]["summary"]["errors"] == 1
    # No pixel size anywhere is the recording's problem: said once, before any frame.
    p = run("--cine", tmp_path / "loop.avi", tmp_path / "labels")
    assert (p.returncode, p.stdout) == (2, "") and p.stderr.count("give --pixel-spacing") == 1, p.stderr


def test_every_numbered_image_file_of_a_frames_folder_is_a_frame_or_its_error_line(tmp_path):
    """A file named as a frame that is no image was left out without a word."""
    frames, structures = moving_folder(tmp_path, 0.05)
    (frames / "img12.png").write_text("not a picture\n")
    (frames / "img13.png").unlink()
    (frames / "img13.PNG").write_bytes(b"")
    (frames / "notes 14.txt").write_text("not named as a frame: left out\n")
    p = run("--cine", frames, structures)
    lines = [json.loads(line) for line in p.stdout.splitlines()]
    assert p.returncode == 2
    assert [(l["frame"], "error" in l) for l in lines[:-1]] == \
        [(k + 10, k + 10 in (12, 13)) for k in range(len(OFFSETS))]
    assert lines[-1]["summary"]["errors"] == 2


def test_plot_and_overlay_video_are_written_and_open(tmp_path):
    loop = write_cine(tmp_path, list(cine_loop.beating(10, {3: (1, 3), 6: (3,)})), frame_time_ms=50)
    p = run("--cine", loop, tmp_path / "labels", "--plot", tmp_path / "plot.png",
            "--overlay-video", tmp_path / "overlays.avi")
    assert p.returncode == 0, p.stderr
    plot = cv2.imread(str(tmp_path / "plot.png"))
    assert plot is not None and plot.shape[1] == 1200
    # The refused frame is marked across the plot in its colour.
    assert (plot == (170, 170, 255)).all(axis=2).any()
    video = cv2.VideoCapture(str(tmp_path / "overlays.avi"))
    frames = []
    while True:
        ok, frame = video.read()
        if not ok:
            break
        frames.append(frame)
    # The frame whole, with the caption band below it.
    assert len(frames) == 10 and frames[0].shape[1] == WIDTH and frames[0].shape[0] > HEIGHT
    assert video.get(cv2.CAP_PROP_FPS) == pytest.approx(20)
    p = run("--cine", loop, tmp_path / "labels", "--overlay-video", tmp_path / "sheet.png")
    assert p.returncode == 0 and cv2.imread(str(tmp_path / "sheet.png")) is not None


def _machine_writes_mp4(path):
    writer = cv2.VideoWriter(str(path), cv2.CAP_FFMPEG, cv2.VideoWriter_fourcc(*"mp4v"), 10, (32, 32))
    ok = writer.isOpened()
    writer.release()
    return ok


def test_the_overlay_video_s_encoder_is_checked_before_the_run(tmp_path):
    """--overlay-video out.mp4 ran the whole loop, then failed on the encoder."""
    loop = write_cine(tmp_path, list(cine_loop.still(3)), frame_time_ms=50)
    p = run("--cine", loop, tmp_path / "labels", "--overlay-video", tmp_path / "overlays.webm2")
    assert (p.returncode, p.stdout) == (3, ""), p.stderr  # nothing computed
    assert "name a video (.avi, .mp4) or a picture" in p.stderr
    assert sorted(os.listdir(tmp_path)) == ["labels", "loop.dcm"]
    if not _machine_writes_mp4(tmp_path / "probe.mp4"):
        pytest.skip("this machine's OpenCV writes no MP4")
    (tmp_path / "probe.mp4").unlink()
    p = run("--cine", loop, tmp_path / "labels", "--overlay-video", tmp_path / "overlays.mp4")
    assert p.returncode == 0, p.stderr
    video = cv2.VideoCapture(str(tmp_path / "overlays.mp4"), cv2.CAP_FFMPEG)
    assert video.get(cv2.CAP_PROP_FRAME_COUNT) == 3 and video.get(cv2.CAP_PROP_FPS) == pytest.approx(20)
    assert sorted(os.listdir(tmp_path)) == ["labels", "loop.dcm", "overlays.mp4"]  # the encoder's trial is gone


def test_without_an_mp4_encoder_the_overlay_video_is_refused_before_the_run(tmp_path):
    """OpenCV's FFmpeg backend, the only one that writes MP4, switched off
    as a machine without it would have it: a clear refusal, exit 3, no
    line computed and no file left."""
    loop = write_cine(tmp_path, list(cine_loop.still(3)), frame_time_ms=50)
    p = subprocess.run([GATE, "--cine", loop, tmp_path / "labels", "--overlay-video", tmp_path / "overlays.mp4"],
                       capture_output=True, text=True, timeout=120,
                       env={**os.environ, "OPENCV_VIDEOIO_PRIORITY_FFMPEG": "0"})
    assert (p.returncode, p.stdout) == (3, ""), p.stderr
    assert "this machine's OpenCV cannot write .mp4 (no encoder opens it); name an .avi" in p.stderr, p.stderr
    assert sorted(os.listdir(tmp_path)) == ["labels", "loop.dcm"]


def test_unwritable_plot_exits_3_after_the_lines(tmp_path):
    loop = write_cine(tmp_path, list(cine_loop.still(2)))
    p = run("--cine", loop, tmp_path / "labels", "--plot", "/nonexistent-folder/plot.png")
    assert p.returncode == 3 and "cannot write the plot" in p.stderr
    assert json.loads(p.stdout.splitlines()[-1])["summary"]["placed"] == 2


def test_cine_draws_progress_only_on_a_terminal():
    p, progress = stderr_on_a_terminal([GATE, "--cine", os.path.join(SAMPLES, "cine", "loop.dcm"),
                                        os.path.join(SAMPLES, "cine", "labels")])
    assert p.returncode == 0 and "\r[" in progress and "16/16" in progress
    plain = run("--cine", os.path.join(SAMPLES, "cine", "loop.dcm"), os.path.join(SAMPLES, "cine", "labels"))
    assert "\r" not in plain.stderr and "14 placed" in plain.stderr


@pytest.mark.parametrize("args", [
    ["--cine", "only-one"], ["--cine", "a", "b", "--batch", "x"], ["--cine", "a", "b", "--overlay", "o.png"],
    ["a", "b", "--plot", "p.png"], ["a", "b", "--overlay-video", "o.avi"], ["--cine", "a", "b", "--plot"],
])
def test_cine_usage_errors_exit_1(args):
    p = run(*args)
    assert p.returncode == 1 and "see --help" in p.stderr


SCORE_COLOUR = (20, 120, 230)  # the plot's score series (BGR)
MARK_COLOURS = [(200, 200, 200), (170, 170, 255), (220, 170, 220)]  # not placed, refused, unreadable


@pytest.mark.parametrize("fit", [False, True])
def test_the_plot_s_score_axis_and_legend(tmp_path, fit):
    """The score axis runs 0 to 1.1 unless fitted; a recording with every
    frame placed marks no outcome, in the panels or the legend."""
    loop = write_cine(tmp_path, list(cine_loop.still(4)))
    p = run("--cine", loop, tmp_path / "labels", "--plot", tmp_path / "plot.png", *(["--plot-fit-score"] if fit else []))
    assert p.returncode == 0, p.stderr
    plot = cv2.imread(str(tmp_path / "plot.png"))
    for colour in MARK_COLOURS:  # no swatch or band of the colour: no 10 x 10 block of it
        block = cv2.erode((plot == colour).all(axis=2).astype(np.uint8), np.ones((10, 10), np.uint8))
        assert not block.any(), colour
    # The score panel is the last of three, 220 rows high, ending 56 rows above the bottom.
    bottom = plot.shape[0] - 56
    near = (np.abs(plot[bottom - 220:bottom].astype(int) - SCORE_COLOUR) <= 40).all(axis=2)
    rows = np.flatnonzero(near.any(axis=1))
    share = rows.mean() / 220  # from the panel's top: about (1.1 - 0.87) / 1.1 on the fixed axis
    assert (0.1 < share < 0.35) != fit


@pytest.mark.parametrize("args", [
    ["--cine", os.path.join(SAMPLES, "cine", "loop.dcm"), os.path.join(SAMPLES, "cine", "labels")],
    [os.path.join(SAMPLES, "dicom", "frame.dcm"), os.path.join(SAMPLES, "dicom", "frame.seg.dcm")],
], ids=["recording", "frame"])
def test_a_pixel_spacing_option_against_the_file_s_calibration_is_said_first(args):
    said = "warning: --pixel-spacing 0.31 cm per pixel overrides the 0.031 cm per pixel of '"
    p = run(*args, "--pixel-spacing", 0.31)
    assert p.stderr.splitlines()[0].startswith("orbelin-gate: " + said), p.stderr
    assert p.stderr.count(said) == 1 and "''s ultrasound region" in p.stderr.splitlines()[0]
    assert json.loads(p.stdout.splitlines()[0])["pixel_spacing_cm"] == 0.31  # the option still wins
    assert "overrides" not in run(*args, "--pixel-spacing", 0.031).stderr
