"""Frames per second of orbelin-gate --cine at several --jobs, on a
multi-frame JPEG DICOM loop and on a folder of PNG frames, both with a
folder of label maps (generated once into a work folder with
tools/samples/cine_loop.py). The machine's load average is printed with the
numbers: on a shared machine they are only as good as it was quiet.

    /usr/bin/python3 bench/cine_fps.py [--gate build/release/tools/orbelin-gate]
        [--work /tmp/orbelin-cine-bench] [--frames 500] [--folder-frames 320] [--jobs 1 4 8] [--repeats 3]
"""
import argparse
import os
import sys

import cv2

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "samples"))
import cine_loop  # noqa: E402
from best_run import best_run  # noqa: E402


def make_dicom_loop(folder, count):
    if not os.path.exists(os.path.join(folder, "loop.dcm")):
        pairs = list(cine_loop.beating(count))
        cine_loop.write_loop(folder, [f for f, _ in pairs], [m for _, m in pairs], jpeg=True)
    return os.path.join(folder, "loop.dcm"), os.path.join(folder, "labels")


def make_png_folder(folder, count):
    frames, labels = os.path.join(folder, "frames"), os.path.join(folder, "labels")
    if not os.path.isdir(frames):
        os.makedirs(frames)
        os.makedirs(labels)
        for k, (frame, label_map) in enumerate(cine_loop.beating(count), 1):
            cv2.imwrite(os.path.join(frames, f"frame_{k:04d}.png"), frame)
            cv2.imwrite(os.path.join(labels, f"{k:04d}.png"), label_map)
    return frames, labels


def best_seconds(gate, frames, labels, jobs, repeats, spacing):
    """The fastest of `repeats` runs, and the run's stdout (to compare over jobs)."""
    return best_run([gate, "--cine", frames, labels, "--jobs", jobs, *spacing], repeats)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--gate", default=os.path.join(HERE, "..", "build", "release", "tools", "orbelin-gate"))
    ap.add_argument("--work", default="/tmp/orbelin-cine-bench")
    ap.add_argument("--frames", type=int, default=500)
    ap.add_argument("--folder-frames", type=int, default=320)
    ap.add_argument("--jobs", type=int, nargs="+", default=[1, 4, 8])
    ap.add_argument("--repeats", type=int, default=3)
    a = ap.parse_args()
    inputs = {
        f"DICOM, {a.frames} JPEG frames": make_dicom_loop(os.path.join(a.work, f"dicom{a.frames}"), a.frames),
        f"PNG folder, {a.folder_frames} frames": make_png_folder(os.path.join(a.work, f"png{a.folder_frames}"),
                                                                 a.folder_frames),
    }
    print(f"load average before: {' '.join(f'{v:.2f}' for v in os.getloadavg())}; {os.cpu_count()} cores")
    print(f"{'input':32} {'jobs':>4} {'seconds':>8} {'frames/s':>9} {'speed-up':>8}")
    for name, (frames, labels) in inputs.items():
        count = a.frames if name.startswith("DICOM") else a.folder_frames
        base, first_out = None, None
        for jobs in a.jobs:
            # PNG frames carry no pixel size; the DICOM loop's comes from its regions.
            spacing = [] if name.startswith("DICOM") else ["--pixel-spacing", "0.031"]
            seconds, out = best_seconds(a.gate, frames, labels, jobs, a.repeats, spacing)
            base = base or seconds
            first_out = first_out or out
            same = "" if out == first_out else "  OUTPUT DIFFERS"
            print(f"{name:32} {jobs:>4} {seconds:>8.3f} {count / seconds:>9.1f} {base / seconds:>7.2f}x{same}")
    print(f"load average after: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")


if __name__ == "__main__":
    main()
