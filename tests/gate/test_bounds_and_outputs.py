"""orbelin-gate against hostile files and failing outputs: every input is
bounded before it costs memory or time (exit 2, naming the limit and its
option), one bad entry never ends a batch or a recording, and no result is
lost with exit 0 or left half written. The large fixtures are made here."""
import json
import os
import resource
import signal
import struct
import subprocess
import sys
import zlib

import cv2
import numpy as np
import PIL.Image
import pytest
from pydicom.encaps import encapsulate
from pydicom.uid import RLELossless

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import cine_loop  # noqa: E402
import dicom_writer as dw  # noqa: E402

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
FRAME = os.path.join(SAMPLES, "method_a_lvot.png")
STRUCTURES = os.path.join(SAMPLES, "method_a_lvot.json")
# Each hostile file must be refused well within this; before, some ran for minutes.
QUICK = 20


def run(*args, timeout=QUICK, **kwargs):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=timeout, **kwargs)


def small_dicom():
    return dw.us_dataset([np.zeros((16, 16), np.uint8)])


def png_header_only(path, width, height, colour_type=0):
    """A PNG whose header declares the size and which holds one empty row."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0")) +
                     chunk(b"IEND", b""))
    return path


def hostile_dicoms(tmp_path):
    """name: (file, fragment of the refusal)."""
    ds = small_dicom()
    deep = tmp_path / "deep.dcm"  # ran DCMTK's parser off the stack
    dw.write_raw(deep, ds.file_meta, dw.dataset_bytes(ds) + dw.nested_sequence_bytes(20000), deflate=True)
    zeros = tmp_path / "zeros.dcm"  # kept DCMTK busy for minutes
    dw.write_raw(zeros, ds.file_meta, bytes(256 << 20), deflate=True)
    big = dw.us_dataset([np.zeros((16, 16), np.uint8)], jpeg=True)
    big.Rows = big.Columns = 16384  # decoded into 1.4 GB
    big.save_as(str(tmp_path / "big.dcm"), write_like_original=False)
    # A length past the end of the data: DCMTK set aside all 3.7 GB of it first (a fuzzing finding).
    long = tmp_path / "long.dcm"
    bare = dw.us_dataset([np.zeros((16, 16), np.uint8)], pixel_data=False)
    dw.write_raw(long, bare.file_meta, dw.dataset_bytes(bare) + struct.pack("<HH2sHI", 0x7FE0, 0x0010, b"OB", 0,
                                                                            0xE0000000) + bytes(64), deflate=True)
    # An RLE segment offset outside its fragment: DCMTK's decoder read there (SEGV; a fuzzing finding).
    rle = dw.us_dataset([np.zeros((16, 16), np.uint8)])
    rle.file_meta.TransferSyntaxUID = RLELossless
    rle.PixelData = encapsulate([struct.pack("<16I", 1, 0x10000040, *[0] * 14) + bytes(64)])
    rle["PixelData"].is_undefined_length = True
    rle.save_as(str(tmp_path / "rle.dcm"), write_like_original=False)
    return {
        "rle": (tmp_path / "rle.dcm", "RLE fragment 1 has segments outside it"),
        "long": (long, "(7FE0,0010) declares 3758096384 bytes, more than the file holds"),
        "deep": (deep, "nests sequences more than 32 deep (raise the limit with --max-dicom-depth)"),
        "zeros": (zeros, "has no valid value representation"),
        "big": (tmp_path / "big.dcm", "16384x16384 pixels, more than the limit of 67108864 (raise it with --max-pixels)"),
    }


@pytest.mark.parametrize("name", ["deep", "zeros", "big", "long", "rle"])
def test_hostile_dicom_files_are_refused_quickly_everywhere(tmp_path, name):
    path, fragment = hostile_dicoms(tmp_path)[name]
    p = run(path, STRUCTURES, "--pixel-spacing", 0.03)
    assert p.returncode == 2 and fragment in p.stderr, p.stderr
    p = run("--cine", path, os.path.join(SAMPLES, "cine", "labels"), "--pixel-spacing", 0.03)
    assert p.returncode == 2 and fragment in p.stderr, p.stderr
    # In a batch it is one entry's error; the good pair still goes through.
    (tmp_path / "list").write_text(f"{path} {os.path.abspath(STRUCTURES)}\n{os.path.abspath(FRAME)} "
                                   f"{os.path.abspath(STRUCTURES)}\n")
    p = run("--batch", tmp_path / "list")
    lines = [json.loads(line) for line in p.stdout.splitlines()]
    assert p.returncode == 2 and fragment in lines[0]["error"] and lines[1]["placed"], p.stderr
    if name in ("deep", "zeros", "long"):
        # Given as a DICOM frame's segmentation, it is walked before DCMTK reads it too.
        p = run(os.path.join(SAMPLES, "dicom", "frame.dcm"), path)
        assert p.returncode == 2 and fragment in p.stderr, p.stderr


def test_the_dicom_limits_are_raised_by_their_options(tmp_path):
    ds = small_dicom()
    nested = tmp_path / "nested.dcm"
    dw.write_raw(nested, ds.file_meta, dw.dataset_bytes(ds) + dw.nested_sequence_bytes(40))
    assert "--max-dicom-depth" in run(nested, STRUCTURES).stderr
    raised = run(nested, STRUCTURES, "--max-dicom-depth", 40)
    assert "--max-dicom-depth" not in raised.stderr and "label map" not in raised.stderr
    deflated = tmp_path / "deflated.dcm"
    size = 2 << 20
    large = struct.pack("<HH2sHI", 0x7FE1, 0x1002, b"OB", 0, size) + bytes(size)
    dw.write_raw(deflated, ds.file_meta, dw.dataset_bytes(ds) + large, deflate=True)
    assert "raise the limit with --max-inflated-mb" in run(deflated, STRUCTURES, "--max-inflated-mb", 1).stderr
    assert "--max-dicom-elements" in run(nested, STRUCTURES, "--max-dicom-elements", 10, "--max-dicom-depth", 40).stderr


def test_image_sizes_are_checked_from_the_header_before_decoding(tmp_path):
    huge = png_header_only(tmp_path / "huge.png", 30000, 30000)  # 3.6 GB and 8 s before
    p = run(huge, STRUCTURES)
    assert p.returncode == 2 and "30000x30000 pixels, more than the limit" in p.stderr, p.stderr
    # A label map declaring 65535 x 65535 ended in an OpenCV assertion (exit 4).
    p = run(FRAME, png_header_only(tmp_path / "labels.png", 65535, 65535), "--pixel-spacing", 0.03)
    assert p.returncode == 2 and "65535x65535" in p.stderr, p.stderr
    # The limit is the option's.
    p = run(FRAME, STRUCTURES, "--max-pixels", 1000)
    assert p.returncode == 2 and "640x480 pixels, more than the limit of 1000 (raise it with --max-pixels)" in p.stderr


def test_a_still_or_a_video_given_to_cine_is_held_to_the_pixel_limit(tmp_path):
    """Both went to the video decoder whole: a 12000x12000 PNG with
    --max-pixels 1000000 ran to exit 0 at 1.77 GB."""
    labels = os.path.join(SAMPLES, "cine", "labels")
    still = png_header_only(tmp_path / "still.png", 12000, 12000)
    p = run("--cine", still, labels, "--pixel-spacing", 0.03, "--max-pixels", 1000000)
    line = json.loads(p.stdout.splitlines()[0])
    assert p.returncode == 2 and "12000x12000 pixels, more than the limit of 1000000" in line["error"], p.stderr
    movie = tmp_path / "movie.avi"
    writer = cv2.VideoWriter(str(movie), cv2.CAP_OPENCV_MJPEG, cv2.VideoWriter_fourcc(*"MJPG"), 10, (64, 48))
    for k in range(3):
        writer.write(np.full((48, 64, 3), 40 * k, np.uint8))
    writer.release()
    p = run("--cine", movie, labels, "--pixel-spacing", 0.03, "--max-pixels", 3000)
    assert p.returncode == 2 and p.stdout == "" and \
        "is a video of 64x48 pixels, more than the limit of 3000 (raise it with --max-pixels)" in p.stderr, p.stderr
    # Within the limit, a still is a recording of one frame.
    p = run("--cine", FRAME, labels, "--pixel-spacing", 0.03)
    lines = [json.loads(line) for line in p.stdout.splitlines()]
    assert [line.get("frame") for line in lines[:-1]] == [1] and lines[-1]["summary"]["frames"] == 1, p.stderr


def mjpeg_avi(path, frame_size, declared_size):
    """An MJPEG AVI of three frames of `frame_size` whose header declares
    `declared_size` (in its main header, stream header and format)."""
    (width, height), (w, h) = frame_size, declared_size
    writer = cv2.VideoWriter(str(path), cv2.CAP_OPENCV_MJPEG, cv2.VideoWriter_fourcc(*"MJPG"), 10, (width, height))
    for k in range(3):
        writer.write(np.full((height, width, 3), 40 * k, np.uint8))
    writer.release()
    data = bytearray(path.read_bytes())
    struct.pack_into("<II", data, data.find(b"avih") + 8 + 32, w, h)  # dwWidth, dwHeight
    struct.pack_into("<4h", data, data.find(b"strh") + 8 + 48, 0, 0, w, h)  # rcFrame
    struct.pack_into("<ii", data, data.find(b"strf") + 8 + 4, w, h)  # biWidth, biHeight
    path.write_bytes(data)
    return path


def test_a_video_s_frame_size_is_read_by_the_demuxer_before_any_decoding(tmp_path):
    """OpenCV's capture decoded the first frames before it told their size:
    a header's size past the limit went unchecked when the frames were
    smaller, and frames larger than their header were decoded whole. With
    OpenCV's FFmpeg capture switched off, only the check before it can
    refuse them."""
    labels = os.path.join(SAMPLES, "cine", "labels")
    no_capture = {**os.environ, "OPENCV_VIDEOIO_PRIORITY_FFMPEG": "0"}
    cases = {
        "declares 64x48, holds 16x12": (mjpeg_avi(tmp_path / "declared.avi", (16, 12), (64, 48)),
                                        "is a video of 64x48 pixels, more than the limit of 3000"),
        "declares 16x12, holds 64x48": (mjpeg_avi(tmp_path / "larger.avi", (64, 48), (16, 12)),
                                        "is a video whose first frames do not decode within the limit of 3000 pixels"),
    }
    for what, (movie, refusal) in cases.items():
        for env in (None, no_capture):
            p = run("--cine", movie, labels, "--pixel-spacing", 0.03, "--max-pixels", 3000, env=env)
            assert p.returncode == 2 and p.stdout == "" and refusal in p.stderr, (what, p.stderr)
    # At the limit, the capture reads it, and FFmpeg's warnings on the way
    # (these frames lack a JPEG end marker) stay off stderr.
    p = run("--cine", mjpeg_avi(tmp_path / "small.avi", (64, 48), (64, 48)), labels, "--pixel-spacing", 0.03,
            "--max-pixels", 64 * 48)
    assert json.loads(p.stdout.splitlines()[-1])["summary"]["frames"] == 3, p.stderr
    assert "[mjpeg @" not in p.stderr, p.stderr


def test_deep_and_alpha_frames_decoded_once_answer_like_their_8_bit_twin(tmp_path):
    grey = cv2.imread(FRAME, cv2.IMREAD_GRAYSCALE)
    reference = run(FRAME, STRUCTURES)
    cv2.imwrite(str(tmp_path / "deep.png"), grey.astype(np.uint16) * 256 + 255)  # the high byte is the frame
    # Grey with alpha, which OpenCV cannot write.
    PIL.Image.fromarray(np.dstack([grey, np.full_like(grey, 7)]), "LA").save(tmp_path / "alpha.png")
    for name in ("deep.png", "alpha.png"):
        p = run(tmp_path / name, STRUCTURES)
        assert p.returncode == 0
        answer, expected = json.loads(p.stdout), json.loads(reference.stdout)
        assert {k: answer[k] for k in ("x", "y", "score")} == {k: expected[k] for k in ("x", "y", "score")}


def test_json_inputs_are_bounded(tmp_path):
    p = run(FRAME, "/dev/zero")  # grew to 18 GB
    assert p.returncode == 2 and "NUL byte at offset 0" in p.stderr
    os.mkfifo(tmp_path / "pipe.json")  # waited for a writer for ever
    p = run(FRAME, tmp_path / "pipe.json")
    assert p.returncode == 2 and "a pipe or socket" in p.stderr
    p = run(FRAME, STRUCTURES, "--max-points", 100)
    assert p.returncode == 2 and "more than 100 points (raise it with --max-points)" in p.stderr
    padded = tmp_path / "padded.json"
    padded.write_text(open(STRUCTURES).read() + " " * (2 << 20))
    p = run(FRAME, padded, "--max-json-mb", 1)
    assert p.returncode == 2 and "larger than the limit of 1 MB" in p.stderr and "--max-json-mb" in p.stderr
    assert run(FRAME, padded).returncode == 0


def test_one_unreadable_entry_never_ends_a_batch_or_a_recording(tmp_path):
    folder = tmp_path / "batch"
    folder.mkdir()
    for name in ("a", "loop", "z"):
        (folder / f"{name}.json").write_text(open(STRUCTURES).read())
    for name in ("a", "z"):
        (folder / f"{name}.png").write_bytes(open(FRAME, "rb").read())
    os.symlink("loop.png", folder / "loop.png")  # aborted the whole batch (exit 4)
    p = run("--batch", folder)
    lines = [json.loads(line) for line in p.stdout.splitlines()][:-1]  # and the summary
    assert p.returncode == 2 and [bool(l.get("placed")) for l in lines] == [True, False, True]
    assert "Too many levels of symbolic links" in lines[1]["error"]
    assert f"  error: {folder / 'loop.png'}" in p.stderr.splitlines()

    frames, labels = tmp_path / "frames", tmp_path / "labels"
    frames.mkdir()
    labels.mkdir()
    for k, (frame, label_map) in enumerate(cine_loop.still(3), 1):
        cv2.imwrite(str(labels / f"{k}.png"), label_map)
        if k != 2:
            cv2.imwrite(str(frames / f"{k}.png"), frame)
    os.symlink("2.png", frames / "2.png")
    p = run("--cine", frames, labels, "--pixel-spacing", 0.03)
    lines = [json.loads(line) for line in p.stdout.splitlines()]
    assert p.returncode == 2 and [l["frame"] for l in lines[:-1]] == [1, 2, 3]
    assert "symbolic links" in lines[1]["error"] and lines[-1]["summary"]["placed"] == 2


@pytest.mark.parametrize("args", [
    [FRAME, STRUCTURES],
    ["--batch", SAMPLES],
    ["--cine", os.path.join(SAMPLES, "cine", "loop.dcm"), os.path.join(SAMPLES, "cine", "labels")],
], ids=["single", "batch", "cine"])
def test_a_full_standard_output_exits_3(args):
    with open("/dev/full", "w") as full:  # exited 0 with nothing written
        p = subprocess.run([GATE, *args], stdout=full, stderr=subprocess.PIPE, text=True, timeout=QUICK)
    assert p.returncode == 3 and "cannot write to standard output" in p.stderr, p.stderr


def limited_file_size(limit):
    """A child whose files cannot grow past `limit` bytes, as on a full disk."""
    def limit_it():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limit_it


@pytest.mark.parametrize("option", ["--overlay", "--overlay-video", "--plot"])
def test_a_failed_write_exits_3_and_leaves_no_file(tmp_path, option):
    target = tmp_path / ("out.avi" if option == "--overlay-video" else "out.png")
    if option == "--overlay":
        args = [FRAME, STRUCTURES, option, target]
    else:  # the video left a 64 KB AVI without a decodable frame, with exit 0
        args = ["--cine", os.path.join(SAMPLES, "cine", "loop.dcm"), os.path.join(SAMPLES, "cine", "labels"),
                option, target]
    p = run(*args, preexec_fn=limited_file_size(20000))
    assert p.returncode == 3 and "cannot write" in p.stderr, p.stderr
    assert os.listdir(tmp_path) == []
    assert run(*args).returncode == 0 and os.listdir(tmp_path) == [target.name]


DICOM_FRAME = os.path.join(SAMPLES, "dicom", "frame.dcm")


def output_runs(tmp_path):
    """option: (the run with TARGET standing for the output's path, the target's name)."""
    cine = ["--cine", os.path.join(SAMPLES, "cine", "loop.dcm"), os.path.join(SAMPLES, "cine", "labels")]
    return {
        "--overlay": ([FRAME, STRUCTURES, "--overlay"], "out.png"),
        "--plot": (cine + ["--plot"], "out.png"),
        "--overlay-video": (cine + ["--overlay-video"], "out.avi"),
        "--sr": ([DICOM_FRAME, os.path.join(SAMPLES, "dicom", "frame.seg.dcm"), "--sr"], "out.dcm"),
        "--presentation-state": ([DICOM_FRAME, os.path.join(SAMPLES, "dicom", "frame.seg.dcm"),
                                  "--presentation-state"], "out.dcm"),
    }


@pytest.mark.parametrize("option", ["--overlay", "--plot", "--overlay-video", "--sr", "--presentation-state"])
def test_an_output_that_exists_and_is_not_a_regular_file_is_refused_before_the_run(tmp_path, option):
    """A device given as --sr was replaced by a regular file (as root, /dev/null
    would have been); a link was replaced by the output."""
    args, name = output_runs(tmp_path)[option]
    kept = tmp_path / "kept"
    kept.write_text("untouched")
    pipe, folder, link = tmp_path / ("pipe" + name), tmp_path / ("folder" + name), tmp_path / ("link" + name)
    os.mkfifo(pipe)
    folder.mkdir()
    os.symlink(kept, link)
    for target, kind in ((pipe, "a pipe"), (folder, "a folder"), (link, "a symbolic link")):
        p = run(*args, target)
        assert p.returncode == 3 and p.stdout == "", (target, p.returncode, p.stderr)
        assert f"cannot write '{target}': it exists and is {kind}" in p.stderr, p.stderr
    assert pipe.is_fifo() and folder.is_dir() and link.is_symlink() and kept.read_text() == "untouched"
    assert sorted(os.listdir(tmp_path)) == sorted(["kept", pipe.name, folder.name, link.name])
    # Over a regular file, or nothing, it is written.
    (tmp_path / name).write_text("old")
    assert run(*args, tmp_path / name).returncode == 0 and (tmp_path / name).read_text(errors="replace") != "old"


def test_a_link_planted_at_a_temporary_name_is_not_followed(tmp_path):
    """The temporary name was '.STEM.orbelin-PID.tmp.EXT', opened without
    O_EXCL: a link put there for the tool's process id had its target
    overwritten with the overlay."""
    victim = tmp_path / "victim"
    victim.write_text("untouched")
    # The shell stops itself, and its process id is the tool's once it goes on.
    p = subprocess.Popen(["sh", "-c", 'kill -STOP $$; exec "$@"', "sh", GATE, FRAME, STRUCTURES, "--overlay",
                          tmp_path / "out.png"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.waitpid(p.pid, os.WUNTRACED)
    os.symlink(victim, tmp_path / f".out.orbelin-{p.pid}.tmp.png")
    os.kill(p.pid, signal.SIGCONT)
    out, err = p.communicate(timeout=QUICK)
    assert p.returncode == 0, err
    assert victim.read_bytes() == b"untouched" and cv2.imread(str(tmp_path / "out.png")) is not None
    assert sorted(os.listdir(tmp_path)) == sorted(["victim", "out.png", f".out.orbelin-{p.pid}.tmp.png"])


def test_a_stopped_recording_leaves_whole_lines_and_no_partial_video(tmp_path):
    pairs = list(cine_loop.beating(120))
    loop = cine_loop.write_loop(str(tmp_path / "in"), [f for f, _ in pairs], [m for _, m in pairs], jpeg=True)
    out = tmp_path / "out"
    out.mkdir()
    for stop in (signal.SIGTERM, signal.SIGINT):
        p = subprocess.Popen([GATE, "--cine", loop, tmp_path / "in" / "labels", "--jobs", "1",
                              "--overlay-video", out / "overlays.avi"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = p.stdout.readline()
        p.send_signal(stop)
        rest, err = p.communicate(timeout=QUICK)
        assert p.returncode == 128 + stop, err  # left a partial AVI
        lines = (first + rest).decode().splitlines()
        assert 0 < len(lines) < 120 and all(json.loads(line)["schema"] == 1 for line in lines)
        assert "summary" not in lines[-1] and os.listdir(out) == []


def test_two_placed_frames_give_their_jump(tmp_path):
    pairs = list(cine_loop.still(2))
    loop = cine_loop.write_loop(str(tmp_path), [f for f, _ in pairs], [m for _, m in pairs], pixel_spacing=0.04)
    p = run("--cine", loop, tmp_path / "labels")
    summary = json.loads(p.stdout.splitlines()[-1])["summary"]
    assert (summary["largest_jump_mm"], summary["largest_jump_frames"]) == (0, [1, 2])  # was [1, 1]
    assert "largest jump 0.00 mm (frame 1 to 2)" in p.stderr


def test_names_that_are_not_text_are_escaped_in_json_and_on_stderr(tmp_path):
    """A byte 0xFF went raw into the JSON lines (not UTF-8), and a line break
    or an escape sequence in a name went raw to the terminal. In JSON each
    stray byte is \\udc80-\\udcff, so the name comes back exactly."""
    folder = tmp_path.as_posix().encode() + b"/batch"
    os.mkdir(folder)
    name = b"a\xff\x1b[31mred\nline\xc2\x9b"
    for suffix, source in ((b".png", FRAME), (b".json", STRUCTURES)):
        with open(folder + b"/" + name + suffix, "wb") as f:
            f.write(open(source, "rb").read())
    os.mkfifo(folder + b"/" + name + b"z.json")  # an error naming it
    p = subprocess.run([GATE.encode(), b"--batch", folder], capture_output=True, timeout=QUICK)
    *lines, summary = [json.loads(line.decode("utf-8")) for line in p.stdout.splitlines()]
    assert len(lines) == 2 and lines[0]["placed"], p.stderr
    assert [e.encode("utf-8", "surrogateescape") for e in summary["summary"]["entries_in_error"]] == \
        [folder + b"/" + name + b"z.json"]
    assert lines[0]["frame"].encode("utf-8", "surrogateescape") == folder + b"/" + name + b".png"
    assert lines[0]["structures"].encode("utf-8", "surrogateescape") == folder + b"/" + name + b".json"
    assert "\x1b" not in p.stderr.decode("utf-8") and b"\\x1b[31mred\\x0aline\\xc2\\x9b" in p.stderr
    assert all(line.startswith((b"orbelin-gate: ", b"  ")) for line in p.stderr.splitlines()), p.stderr


def test_a_stop_after_the_last_frame_is_answered_and_leaves_no_partial_file(tmp_path):
    """The signal was checked once, after the frames: one that came while
    the summary or the outputs were written was ignored (exit 0)."""
    loop, labels = os.path.join(SAMPLES, "cine", "loop.dcm"), os.path.join(SAMPLES, "cine", "labels")
    out = tmp_path / "out"
    out.mkdir()
    p = subprocess.Popen([GATE, "--cine", loop, labels, "--overlay-video", out / "overlays.avi", "--plot",
                          out / "plot.png", "--sr", out / "sr.dcm"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for line in p.stdout:
        if b'"summary"' in line:
            p.send_signal(signal.SIGTERM)
            break
    _, err = p.communicate(timeout=QUICK)
    assert p.returncode == 128 + signal.SIGTERM and b"stopped by signal 15" in err, err
    assert all(not name.startswith(".") for name in os.listdir(out)), os.listdir(out)
