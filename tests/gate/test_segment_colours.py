"""The committed segmentations recommend, for each segment, the colour the
tool's overlay draws that segment's structure in, as DICOM's CIELab
(profile connection space, D50) scaled to 16 bits: what a viewer shows
instead of colours of its own."""
import json
import os
import subprocess
import sys

import cv2
import numpy as np
import pydicom
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "samples"))
import seg_writer as sw  # noqa: E402

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
SAMPLES = os.environ.get("ORBELIN_SAMPLES", "samples")
# Each committed segmentation, and the label map of its first source frame
# (a label map's value is the structure's label).
SEGMENTATIONS = {
    "dicom/frame.seg.dcm": "method_a_lvot.labels.png",
    "cine/loop.seg.dcm": "cine/labels/001.png",
    "apical/cine/loop.seg.dcm": "apical/cine/labels/001.png",
}
# The committed stills whose structures, together, are every label the library knows.
STILLS = ("method_a_lvot", "method_a_wall_line", "method_b_lvot", "no_method")
# The overlay draws a structure's outline and its legend line: far more
# pixels of its colour than this.
LEAST_PIXELS = 100


def decoded(triplet):
    """sRGB, 8 bits, of a DICOM CIELab triplet: the scaling undone, L*a*b*
    to XYZ under the D50 white, the primaries' matrix solved, the tone curve."""
    lab = np.array([triplet[0] * 100.0 / 0xFFFF, triplet[1] * 255.0 / 0xFFFF - 128, triplet[2] * 255.0 / 0xFFFF - 128])
    fy = (lab[0] + 16) / 116
    f = np.array([fy + lab[1] / 500, fy, fy - lab[2] / 200])
    delta = 6 / 29
    xyz = np.where(f > delta, f ** 3, 3 * delta * delta * (f - 4 / 29)) * sw.PCS_WHITE
    linear = np.clip(np.linalg.solve(sw.SRGB_TO_PCS_XYZ, xyz), 0, 1)
    rgb = np.where(linear <= 0.0031308, 12.92 * linear, 1.055 * linear ** (1 / 2.4) - 0.055)
    return tuple(int(v) for v in np.round(rgb * 255))


@pytest.mark.parametrize("rgb, lab", [
    # sRGB's primaries, white and black in CIE L*a*b* relative to D50
    # (Bradford adaptation), as published colour tables give them.
    ((255, 0, 0), (54.29, 80.80, 69.89)),
    ((0, 255, 0), (87.82, -79.29, 80.99)),
    ((0, 0, 255), (29.57, 68.30, -112.03)),
    ((255, 255, 255), (100.0, 0.0, 0.0)),
    ((0, 0, 0), (0.0, 0.0, 0.0)),
])
def test_cielab_is_relative_to_d50_and_scaled_to_16_bits(rgb, lab):
    triplet = sw.dicom_cielab(rgb)
    # L* 0 to 100 on 0 to 0xFFFF; a* and b* -128 to 127 on 0 to 0xFFFF.
    unscaled = [triplet[0] * 100 / 0xFFFF, triplet[1] * 255 / 0xFFFF - 128, triplet[2] * 255 / 0xFFFF - 128]
    assert np.allclose(unscaled, lab, atol=0.02), unscaled
    assert decoded(triplet) == rgb


@pytest.fixture(scope="module")
def drawn_colours(tmp_path_factory):
    """{label: sRGB} as the tool's overlay draws each structure: the overlay
    of each committed still's structure alone, its most common colour that is no grey."""
    folder = tmp_path_factory.mktemp("overlays")
    colours = {}
    for still in STILLS:
        with open(os.path.join(SAMPLES, still + ".json")) as f:
            structures = json.load(f)
        for structure in structures["structures"]:
            alone = folder / f"{still}_{structure['label']}.json"
            alone.write_text(json.dumps(dict(structures, structures=[structure])))
            overlay = folder / f"{still}_{structure['label']}.png"
            subprocess.run([GATE, os.path.join(SAMPLES, still + ".png"), str(alone), "--overlay", str(overlay)],
                           capture_output=True, timeout=120)
            rgb = cv2.cvtColor(cv2.imread(str(overlay)), cv2.COLOR_BGR2RGB).reshape(-1, 3).astype(int)
            coloured = rgb[rgb.max(axis=1) - rgb.min(axis=1) > 60]
            values, counts = np.unique(coloured, axis=0, return_counts=True)
            assert counts.max() > LEAST_PIXELS, (still, structure["label"])
            colours[structure["label"]] = tuple(int(v) for v in values[counts.argmax()])
    assert sorted(colours) == list(range(1, 10))
    return colours


def segment_labels(seg, name):
    """{segment number: the structure label it outlines}, read from the
    label map of the segmentation's first source frame."""
    labels = cv2.imread(os.path.join(SAMPLES, SEGMENTATIONS[name]), cv2.IMREAD_UNCHANGED)
    masks = seg.pixel_array.reshape(-1, *labels.shape)
    found = {}
    for item, mask in zip(seg.PerFrameFunctionalGroupsSequence, masks):
        segment = item.SegmentIdentificationSequence[0].ReferencedSegmentNumber
        reference = item.DerivationImageSequence[0].SourceImageSequence[0]
        if int(reference.get("ReferencedFrameNumber", 1)) == 1:
            [label] = np.unique(labels[mask != 0])
            found[segment] = int(label)
    assert sorted(found) == [s.SegmentNumber for s in seg.SegmentSequence]
    return found


@pytest.mark.parametrize("name", sorted(SEGMENTATIONS))
def test_each_segment_recommends_the_colour_its_structure_is_drawn_in(name, drawn_colours):
    seg = pydicom.dcmread(os.path.join(SAMPLES, name))
    labels = segment_labels(seg, name)
    for segment in seg.SegmentSequence:
        assert decoded(segment.RecommendedDisplayCIELabValue) == drawn_colours[labels[segment.SegmentNumber]], \
            segment.SegmentLabel


# What a web viewer built on dcmjs makes of the segments: its reader, then
# its conversion of each recommended colour to sRGB.
DCMJS_COLOURS = """
const dcmjs = require("dcmjs");
const bytes = require("fs").readFileSync(process.argv[1]);
const file = dcmjs.data.DicomMessage.readFile(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
const ds = dcmjs.data.DicomMetaDictionary.naturalizeDataset(file.dict);
const segments = [].concat(ds.SegmentSequence);
console.log(JSON.stringify(Object.fromEntries(segments.map((s) => [s.SegmentNumber,
  dcmjs.data.Colors.dicomlab2RGB(s.RecommendedDisplayCIELabValue).map((v) => Math.round(v * 255))]))));
"""
DICOM_JS = os.path.join(HERE, "..", "dicom_js")


@pytest.mark.parametrize("name", sorted(SEGMENTATIONS))
def test_a_viewer_built_on_dcmjs_shows_each_segment_in_the_colour_its_structure_is_drawn_in(name, drawn_colours):
    if not os.path.isdir(os.path.join(DICOM_JS, "node_modules", "dcmjs")):
        pytest.skip("dcmjs is not installed in tests/dicom_js (scripts/setup.sh test installs it)")
    path = os.path.abspath(os.path.join(SAMPLES, name))
    out = subprocess.run(["node", "-e", DCMJS_COLOURS, path], cwd=DICOM_JS, capture_output=True, text=True,
                         timeout=60, check=True).stdout
    labels = segment_labels(pydicom.dcmread(path), name)
    assert {int(k): tuple(v) for k, v in json.loads(out).items()} == \
        {segment: drawn_colours[label] for segment, label in labels.items()}
