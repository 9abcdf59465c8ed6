#!/usr/bin/python3
"""Writes the committed samples: per sample NAME.png and NAME.json, the
label map of the first sample, a batch list, a short cine loop
(cine/loop.dcm with its label maps, see cine_loop.py) and DICOM
segmentations of the loop and of a single-frame DICOM image (see
seg_samples.py), all parasternal long-axis views drawn by view.py; and the
apical samples, loop and pulsed-wave captures under apical/ (see
apical_samples.py).

usage: make_samples.py OUT_DIR
"""
import json
import os
import sys

import cv2

import apical_samples
import cine_loop
import seg_samples
import view

SAMPLES = {
    "method_a_lvot": ([1, 3, 4], 0, "method A, outflow-tract way: gate in the LVOT"),
    "method_a_wall_line": ([1, 2, 4, 9], 2, "method A, wall-line way (no LVOT): gate placed"),
    "method_b_lvot": ([3, 4, 6], 0, "method B, outflow-tract way: gate in the LVOT"),
    "method_b_septum": ([2, 4, 6], 28, "method B, septum way, wall route (no LVOT): gate placed"),
    "no_method": ([5, 7, 8], 0, "served, but no method fits: no gate"),
    "refused_set": ([1, 2, 5], 0, "a structure set the library refuses"),
}
LABEL_MAP_SAMPLE = "method_a_lvot"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    listing = []
    for seed, (name, (labels, tilt, purpose)) in enumerate(SAMPLES.items()):
        cv2.imwrite(os.path.join(out, name + ".png"), view.render(seed, tilt))
        labels_image = view.label_map(labels, tilt)
        structures = {
            "purpose": purpose,
            "pixel_spacing": view.PIXEL_SPACING,
            "structures": [{"label": label, "points": view.outline(labels_image, label)} for label in sorted(labels)],
        }
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(structures, f, separators=(",", ":"))
            f.write("\n")
        listing.append(f"{name}.png {name}.json")
        if name == LABEL_MAP_SAMPLE:
            cv2.imwrite(os.path.join(out, name + ".labels.png"), labels_image)
    with open(os.path.join(out, "samples.list"), "w") as f:
        f.write("# FRAME STRUCTURES, relative to this list\n" + "\n".join(listing) + "\n")
    cine_loop.write_sample(os.path.join(out, "cine"))
    seg_samples.write_samples(out)
    apical_samples.write_samples(out)


if __name__ == "__main__":
    main()
