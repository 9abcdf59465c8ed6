"""orbelin-gate on DICOM segmentations, JPEG-LS and JPEG 2000 images, and
the pixel size's fallbacks. Segmentations are written here with pydicom
(tools/samples/seg_writer.py), compressed twins with DCMTK's dcmcjpls and
OpenJPEG's opj_compress: other code than the tool's reader."""
import glob
import json
import os
import random
import subprocess
import sys

import cv2
import numpy as np
import pydicom
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import cine_loop  # noqa: E402
import codec_twins  # noqa: E402
import dicom_writer as dw  # noqa: E402
import seg_samples  # noqa: E402
import seg_writer as sw  # noqa: E402
import view  # noqa: E402

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
LOOP = os.path.join(SAMPLES, "cine", "loop.dcm")
LABELS = os.path.join(SAMPLES, "cine", "labels")
# Within the fan, clear of the overlay's sector outline, scale bar and band.
INSIDE = (slice(150, 400), slice(200, 440))


def run(*args, timeout=120):
    return subprocess.run([GATE, *map(str, args)], capture_output=True, text=True, timeout=timeout)


def lines_of(p):
    assert p.returncode == 0, p.stderr
    return [json.loads(line) for line in p.stdout.splitlines()]


def without_structures(lines):
    return [{k: v for k, v in line.items() if k != "structures"} for line in lines]


def loop_maps():
    return [cv2.imread(p, cv2.IMREAD_UNCHANGED) for p in sorted(glob.glob(os.path.join(LABELS, "*.png")))]


def loop_source():
    return pydicom.dcmread(LOOP, stop_before_pixels=True)


def loop_frames():
    return sw.label_map_frames(loop_maps(), seg_samples.SEGMENT_OF_LABEL, list(range(1, 17)))


@pytest.mark.parametrize("fractional", [False, True])
def test_loop_segmentation_stored_out_of_order_matches_its_label_maps(tmp_path, fractional):
    """Each frame's masks reach the frame its references name: shuffled in
    the file, they give the label maps' lines exactly (a fractional value
    counts from half the maximum: 128 in, 127 out)."""
    frames = loop_frames()
    random.Random(5).shuffle(frames)
    if fractional:
        frames = [(s, k, np.where(m, 128, 127).astype(np.uint8)) for s, k, m in frames]
    seg = tmp_path / "seg.dcm"
    sw.write_seg(seg, loop_source(), seg_samples.SEGMENTS, frames, fractional=fractional)
    from_seg = lines_of(run("--cine", LOOP, seg))
    from_maps = lines_of(run("--cine", LOOP, LABELS))
    assert without_structures(from_seg) == without_structures(from_maps)
    assert from_seg[0]["pixel_spacing_source"] == "ultrasound region"


def test_committed_segmentations_are_their_samples():
    """The committed loop's and frame's segmentations give what their label maps give."""
    loop = lines_of(run("--cine", LOOP, os.path.join(SAMPLES, "cine", "loop.seg.dcm")))
    assert without_structures(loop) == without_structures(lines_of(run("--cine", LOOP, LABELS)))
    frame = os.path.join(SAMPLES, "dicom", "frame.dcm")
    single = lines_of(run(frame, os.path.join(SAMPLES, "dicom", "frame.seg.dcm")))[0]
    png = lines_of(run(os.path.join(SAMPLES, "method_a_lvot.png"), os.path.join(SAMPLES, "method_a_lvot.json")))[0]
    assert single["placed"] and (single["x"], single["y"]) == (png["x"], png["y"])
    assert single["pixel_spacing_source"] == "ultrasound region"
    # As the frame's segmentation was written before it carried its functional
    # groups, dimensions and equipment: still read, to the same gate.
    older = lines_of(run(frame, os.path.join(HERE, "data", "frame_before_functional_groups.seg.dcm")))[0]
    assert without_structures([older]) == without_structures([single])


UNNAMED = [(1, "seg A", None), (2, "seg B", None), (3, "seg C", None)]


def test_segment_map_names_segments_the_table_does_not_know(tmp_path):
    seg = tmp_path / "seg.dcm"
    sw.write_seg(seg, loop_source(), UNNAMED, loop_frames())
    p = run("--cine", LOOP, seg)
    assert p.returncode == 2 and "has no segment that maps to a structure" in p.stderr
    assert p.stderr.count("maps to no structure and is left out") == 3
    mapping = tmp_path / "map.json"
    mapping.write_text(json.dumps({"SEG A": 1, "seg b": 3, "Seg C": 4}))
    mapped = lines_of(run("--cine", LOOP, seg, "--segment-map", mapping))
    assert without_structures(mapped) == without_structures(lines_of(run("--cine", LOOP, LABELS)))
    # null leaves a segment out, without a warning: without the aortic wall no frame is placed.
    mapping.write_text(json.dumps({"seg a": 1, "seg b": 3, "seg c": None}))
    p = run("--cine", LOOP, seg, "--segment-map", mapping)
    assert "warning:" not in p.stderr and not any(line["placed"] for line in lines_of(p)[:-1])
    # The map overrides the default table: LVOT here names the septum.
    sw.write_seg(seg, loop_source(), seg_samples.SEGMENTS, loop_frames())
    mapping.write_text(json.dumps({"Basal interventricular septum": None, "lvot": 1, "aortic root wall": 3}))
    assert lines_of(run("--cine", LOOP, seg, "--segment-map", mapping))[0]["placed"] is False


@pytest.mark.parametrize("content, fragment", [
    ("[1, 2]", "must be a JSON object"),
    ('{"lvot": 10}', "must map to a structure label 1 to 9"),
    ('{"lvot": 3, "LVOT": 3}', "is mapped twice"),
    ('{"lvot": ', "segment map"),
])
def test_bad_segment_maps_exit_2(tmp_path, content, fragment):
    mapping = tmp_path / "map.json"
    mapping.write_text(content)
    p = run("--cine", LOOP, os.path.join(SAMPLES, "cine", "loop.seg.dcm"), "--segment-map", mapping)
    assert p.returncode == 2 and p.stdout == "" and fragment in p.stderr, p.stderr


def other_source():
    ds = loop_source()
    ds.SOPInstanceUID = "1.2.826.0.1.3680043.8.498.999"
    return ds


def refused_segmentations(tmp_path):
    """name: (the segmentation file, a fragment of the message)."""
    frames, source = loop_frames(), loop_source()
    cases = {}

    def write(name, ds, fragment):
        path = tmp_path / (name + ".dcm")
        ds.save_as(str(path), write_like_original=False)
        cases[name] = (path, fragment)

    write("another image", sw.seg_dataset(other_source(), seg_samples.SEGMENTS, frames), "segments another image")
    beyond = sw.seg_dataset(source, seg_samples.SEGMENTS, frames[:-1] + [(frames[-1][0], 17, frames[-1][2])])
    write("no source frame", beyond, "on frame 17 of")
    # Frame numbers are read at their full width and sign: 65540 once came back as frame 4.
    for number in (65540, -5):
        wide = sw.seg_dataset(source, seg_samples.SEGMENTS, frames)
        wide.PerFrameFunctionalGroupsSequence[3].DerivationImageSequence[0].SourceImageSequence[0] \
            .ReferencedFrameNumber = number
        write(f"frame {number}", wide, f"has a frame 4 on frame {number} of")
    fractional = [(s, k, (m * 255).astype(np.uint8)) for s, k, m in frames]
    # A maximum 8 stored bits cannot reach would leave every mask empty.
    unreachable = sw.seg_dataset(source, seg_samples.SEGMENTS, fractional, fractional=True)
    unreachable.MaximumFractionalValue = 65535
    write("fraction past the bits", unreachable, "Maximum Fractional Value 65535 is more than its 8 bits stored hold")
    # dcmseg reads the type as a code string and loads no frame when it is stored otherwise (a crash, before).
    for vr in ("LO", "SH", "ST", "AS"):
        retyped = sw.seg_dataset(source, seg_samples.SEGMENTS, fractional, fractional=True)
        retyped["SegmentationType"].VR = vr
        write(f"type as {vr}", retyped, f"Segmentation Type (0062,0001) is stored as {vr}, not as a code string")
    unreferenced = sw.seg_dataset(source, seg_samples.SEGMENTS, frames)
    del unreferenced.PerFrameFunctionalGroupsSequence[4].DerivationImageSequence
    write("no derivation", unreferenced, "frame 5 with no source frame")
    unnumbered = sw.seg_dataset(source, seg_samples.SEGMENTS, frames)
    del unnumbered.PerFrameFunctionalGroupsSequence[0].DerivationImageSequence[0].SourceImageSequence[0].ReferencedFrameNumber
    write("no frame number", unnumbered, "names no frame of the 16-frame")
    write("same structure twice", sw.seg_dataset(
        source, [(1, "LVOT", None), (2, "Left ventricular outflow tract", None), (3, "mv", None)], frames),
        "has two segments for structure 3 (LV outflow tract)")
    write("twice on a frame", sw.seg_dataset(source, seg_samples.SEGMENTS, frames + frames[:1]),
          "on frame 1 twice")
    small = sw.seg_dataset(source, seg_samples.SEGMENTS, [(s, k, m[:100, :100]) for s, k, m in frames])
    write("wrong size", small, "segments images of 100x100 pixels")
    image = pydicom.dcmread(LOOP)
    write("not a segmentation", image, "is not a DICOM Segmentation")
    lying = sw.seg_dataset(source, seg_samples.SEGMENTS, frames)
    lying.NumberOfFrames = len(frames) * 8
    write("more frames than data", lying, "cut short or damaged")
    fewer_items = sw.seg_dataset(source, seg_samples.SEGMENTS, frames)
    del fewer_items.PerFrameFunctionalGroupsSequence[-1]
    write("fewer per-frame items", fewer_items, "does not hold one item for each")
    bad_segment = sw.seg_dataset(source, seg_samples.SEGMENTS, frames)
    bad_segment.PerFrameFunctionalGroupsSequence[2].SegmentIdentificationSequence[0].ReferencedSegmentNumber = 9
    write("unknown segment", bad_segment, "names none of its 3 segments")
    whole = (tmp_path / "another image.dcm").read_bytes()
    (tmp_path / "truncated.dcm").write_bytes(whole[: len(whole) // 3])
    cases["truncated"] = (tmp_path / "truncated.dcm", "cut short or damaged")
    return cases


def test_each_refused_segmentation_exits_2_with_its_reason(tmp_path):
    for name, (path, fragment) in refused_segmentations(tmp_path).items():
        p = run("--cine", LOOP, path, timeout=30)
        assert p.returncode == 2 and p.stdout == "", (name, p.returncode, p.stderr)
        assert fragment in p.stderr and str(path) in p.stderr, (name, p.stderr)


def test_single_frame_segmentation_refusals_and_warnings(tmp_path):
    frame, seg = os.path.join(SAMPLES, "dicom", "frame.dcm"), tmp_path / "seg.dcm"
    image = pydicom.dcmread(frame, stop_before_pixels=True)
    labels = view.label_map(seg_samples.FRAME_LABELS, 0)
    masks = {label: labels == label for label in seg_samples.FRAME_LABELS}
    # A segment no table names is left out with a warning; overlapping segments are warned of.
    grown = cv2.dilate(masks[3].astype(np.uint8), np.ones((5, 5), np.uint8))
    sw.write_seg(seg, image, seg_samples.SEGMENTS + [(4, "Pericardium", None)],
                 [(1, None, masks[1]), (2, None, grown), (3, None, masks[4]), (4, None, masks[3])])
    p = run(frame, seg)
    assert p.returncode == 0, p.stderr
    assert "segment 4 'Pericardium' maps to no structure and is left out" in p.stderr
    assert "the segments for LV outflow tract and aortic sinus outer wall overlap" in p.stderr
    assert json.loads(p.stdout)["placed"]
    # A segmentation needs the DICOM image it segments as the frame.
    p = run(os.path.join(SAMPLES, "method_a_lvot.png"), os.path.join(SAMPLES, "dicom", "frame.seg.dcm"))
    assert p.returncode == 2 and "the frame must be the DICOM image it segments" in p.stderr
    # A single-frame image's segmentation on "frame 2".
    sw.write_seg(seg, image, seg_samples.SEGMENTS, [(1, 2, masks[1])])
    p = run(frame, seg)
    assert p.returncode == 2 and "on frame 2 of" in p.stderr and "which has 1 frame" in p.stderr


def test_damaged_segmentations_never_crash(tmp_path):
    """Bytes flipped all over a segmentation: read or refused, exit 0 or 2, in bounded time."""
    good = bytearray(open(os.path.join(SAMPLES, "dicom", "frame.seg.dcm"), "rb").read())
    plain = tmp_path / "plain.dcm"
    sw.seg_dataset(pydicom.dcmread(os.path.join(SAMPLES, "dicom", "frame.dcm"), stop_before_pixels=True),
                   seg_samples.SEGMENTS, [(1, None, view.label_map((1,), 0) == 1)]).save_as(str(plain))
    rng = random.Random(11)
    for source in (good, bytearray(plain.read_bytes())):
        for _ in range(20):
            damaged = bytearray(source)
            for _ in range(8):
                damaged[rng.randrange(132, len(damaged))] = rng.randrange(256)
            path = tmp_path / "damaged.dcm"
            path.write_bytes(damaged)
            p = run(os.path.join(SAMPLES, "dicom", "frame.dcm"), path, "--pixel-spacing", 0.03, timeout=30)
            assert p.returncode in (0, 2), p.stderr
            assert p.returncode == 0 or "orbelin-gate: " in p.stderr


def grey_frames(count=3):
    return [f for f, _ in cine_loop.beating(count)]


def colour_frames(count=2):
    return [cv2.merge([f, np.roll(f, 7, axis=1), 255 - f]) for f in grey_frames(count)]


def region():
    return [dw.region(0, 0, view.WIDTH - 1, view.HEIGHT - 1, view.PIXEL_SPACING)]


def seen_frame(tmp_path, dcm):
    """The frame as the tool hands it to the library, through its overlay."""
    empty = tmp_path / "empty.json"
    empty.write_text('{"structures": []}')
    out = tmp_path / "o.png"
    p = run(dcm, empty, "--overlay", out)
    assert p.returncode == 0, p.stderr
    return cv2.imread(str(out)).astype(int)[INSIDE]


def as_bgr(frame):
    return (cv2.cvtColor(frame, cv2.COLOR_GRAY2BGR) if frame.ndim == 2 else frame).astype(int)[INSIDE]


# name: (frames, how the twin is written, largest difference from the original)
CODECS = {
    "jpeg-ls grey": (grey_frames, "jpeg-ls", 0),
    "jpeg-ls colour": (colour_frames, "jpeg-ls", 0),
    # Near-lossless JPEG-LS promises every sample within NEAR of the original.
    "jpeg-ls near-lossless grey": (grey_frames, "jpeg-ls near 3", 3),
    "jpeg 2000 grey": (grey_frames, "jpeg 2000", 0),
    "jpeg 2000 colour": (colour_frames, "jpeg 2000", 0),
    # Lossy JPEG 2000 has no per-sample promise: the frames must be OpenJPEG's own decoding.
    "jpeg 2000 lossy grey": (grey_frames, "jpeg 2000 lossy", None),
    "jpeg 2000 lossy colour": (colour_frames, "jpeg 2000 lossy", None),
}


def write_twin(tmp_path, frames, how, name):
    plain = tmp_path / f"plain_{name}.dcm"
    dw.write_us_dicom(plain, frames, regions=region(), frame_time_ms=40)
    twin = tmp_path / f"twin_{name}.dcm"
    if how.startswith("jpeg-ls"):
        codec_twins.write_jpeg_ls(plain, twin, near=int(how.split()[-1]) if "near" in how else None)
    else:
        codec_twins.write_jpeg2000(twin, frames, lossy="lossy" in how, regions=region(), frame_time_ms=40)
    return plain, twin


@pytest.mark.parametrize("name", list(CODECS))
def test_compressed_frames_against_their_uncompressed_twins(tmp_path, name):
    make, how, bound = CODECS[name]
    frames = make()
    # Single frame: the pixels the library is handed.
    plain, twin = write_twin(tmp_path, frames[:1], how, "single")
    seen = seen_frame(tmp_path, twin)
    if bound is None:
        assert np.array_equal(seen, as_bgr(codec_twins.reference_jpeg2000(twin)[0]))
    else:
        assert np.abs(seen - seen_frame(tmp_path, plain)).max() <= bound
    # Multi-frame: each frame reaches its own line; lossless twins give the same lines.
    plain, twin = write_twin(tmp_path, frames, how, "multi")
    labels = tmp_path / "labels"
    labels.mkdir()
    for number, (_, label_map) in enumerate(cine_loop.beating(len(frames)), 1):
        cv2.imwrite(str(labels / f"{number:03d}.png"), label_map)
    from_twin = lines_of(run("--cine", twin, labels))
    from_plain = lines_of(run("--cine", plain, labels))
    assert len(from_twin) == len(frames) + 1
    if bound == 0:
        assert without_structures(from_twin) == without_structures(from_plain)
    else:
        for a, b in zip(from_twin[:-1], from_plain[:-1]):
            assert a["placed"] and abs(a["x"] - b["x"]) <= 2 and abs(a["y"] - b["y"]) <= 2


def spacing_image(tmp_path, regions=(), pixel=None, imager=None):
    ds = dw.us_dataset([grey_frames(1)[0]], regions=regions)
    if pixel is not None:
        ds.PixelSpacing = pixel
    if imager is not None:
        ds.ImagerPixelSpacing = imager
    path = tmp_path / "f.dcm"
    ds.save_as(str(path), write_like_original=False)
    return path


BESIDE = [dw.region(0, 0, 100, 479, 0.09)]  # holds none of the structures
# name: (regions, Pixel Spacing, Imager Pixel Spacing, (cm, source) or a fragment of the complaint)
SPACINGS = {
    "region first": (region(), [0.4, 0.4], [0.3, 0.3], (view.PIXEL_SPACING, "ultrasound region")),
    "pixel spacing when no region holds them": (BESIDE, [0.4, 0.4], [0.3, 0.3], (0.04, "pixel spacing")),
    "pixel spacing without regions": ((), [0.4, 0.4], [0.3, 0.3], (0.04, "pixel spacing")),
    "imager pixel spacing last": ((), None, [0.3, 0.3], (0.03, "imager pixel spacing")),
    "pixel spacing not square": ((), [0.4, 0.5], None, "0.5 x 0.4 mm, not square"),
    "pixel spacing not a size": ((), [0.0, 0.0], None, "Pixel Spacing (0028,0030) is 0\\0 mm"),
    "regions but none holds them": (BESIDE, None, None, "no 2-D tissue region holds the structures"),
}


@pytest.mark.parametrize("name", list(SPACINGS))
def test_pixel_size_source_order(tmp_path, name):
    regions, pixel, imager, expected = SPACINGS[name]
    dcm = spacing_image(tmp_path, regions, pixel, imager)
    structures = tmp_path / "s.json"
    structures.write_text(json.dumps(cine_loop.structures_line(view.label_map(seg_samples.FRAME_LABELS, 0))))
    p = run(dcm, structures)
    if isinstance(expected, str):
        assert p.returncode == 2 and expected in p.stderr and "give --pixel-spacing" in p.stderr, p.stderr
    else:
        line = lines_of(p)[0]
        assert line["pixel_spacing_cm"] == pytest.approx(expected[0], rel=1e-12)
        assert line["pixel_spacing_source"] == expected[1]
    # The option always wins.
    line = lines_of(run(dcm, structures, "--pixel-spacing", 0.02))[0]
    assert (line["pixel_spacing_cm"], line["pixel_spacing_source"]) == (0.02, "option")


def test_readme_shows_the_segmentation_commands_real_output():
    with open(os.path.join(SAMPLES, "..", "README.md")) as f:
        readme = f.read()
    for command in ("build/release/tools/orbelin-gate samples/dicom/frame.dcm samples/dicom/frame.seg.dcm",
                    "build/release/tools/orbelin-gate --cine samples/apical/cine/loop.dcm "
                    "samples/apical/cine/loop.seg.dcm"):
        assert command in readme
        args = command.split()[1:]
        p = run(*[os.path.join(SAMPLES, a[len("samples/"):]) if a.startswith("samples/") else a for a in args])
        first = p.stdout.splitlines()[0].replace(SAMPLES.rstrip("/") + "/", "samples/")
        assert p.returncode == 0 and first in readme, first


SEG_CORPUS = os.path.join(HERE, "dicom_seg_corpus")


def fuzz_source(path, frames):
    """The 16x12 image the segmentation fuzz target's seeds segment."""
    ds = dw.us_dataset([np.full((12, 16), 90 + k, np.uint8) for k in range(frames)], frame_time_ms=40,
                       regions=[dw.region(0, 0, 15, 11, 0.04)])
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.8.498.7001"
    ds.save_as(str(path), write_like_original=False)
    return path


def test_every_committed_segmentation_input_is_read_or_refused_and_a_batch_goes_on(tmp_path):
    """The fuzz target's seeds and findings through the tool itself. A type
    stored as anything but a code string crashed the reader (SIGSEGV), and a
    batch with it died after one line, no summary."""
    one, loop = fuzz_source(tmp_path / "one.dcm", 1), fuzz_source(tmp_path / "loop.dcm", 3)
    segs = sorted(glob.glob(os.path.join(SEG_CORPUS, "*.dcm")))
    retyped = [s for s in segs if os.path.basename(s).startswith(("found_", "retyped_"))]
    assert len(retyped) >= 4 * 16 - 16
    for seg in segs:
        for p in (run(one, seg), run("--cine", loop, seg)):
            assert p.returncode in (0, 2), (seg, p.returncode, p.stderr)
            assert p.returncode == 0 or "orbelin-gate: '" in p.stderr, (seg, p.stderr)
            if seg in retyped:
                assert p.returncode == 2 and "not as a code string (CS)" in p.stderr, (seg, p.stderr)
    good = f"{os.path.abspath(os.path.join(SAMPLES, 'method_a_lvot.png'))} " \
           f"{os.path.abspath(os.path.join(SAMPLES, 'method_a_lvot.json'))}"
    (tmp_path / "list").write_text("".join(f"{one} {seg}\n" for seg in retyped) + good + "\n")
    p = run("--batch", tmp_path / "list")
    lines = [json.loads(line) for line in p.stdout.splitlines()][:-1]  # and the summary
    assert p.returncode == 2 and len(lines) == len(retyped) + 1, p.stderr
    assert all("not as a code string" in line["error"] for line in lines[:-1]) and lines[-1]["placed"]
    assert f"{len(retyped) + 1} frames: 1 placed, 0 not placed, 0 refused, {len(retyped)} errors" in p.stderr


def test_the_segment_count_is_bounded_by_its_option(tmp_path):
    loop = fuzz_source(tmp_path / "loop.dcm", 3)
    seg = os.path.join(SEG_CORPUS, "binary_loop.dcm")  # three segments
    p = run("--cine", loop, seg, "--max-segments", 2)
    assert p.returncode == 2 and "holds more than the limit of 2 segments (raise it with --max-segments)" \
        in p.stderr, p.stderr
    assert run("--cine", loop, seg, "--max-segments", 3).returncode == 0
