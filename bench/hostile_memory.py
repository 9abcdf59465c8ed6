"""Peak memory and time of orbelin-gate on hostile inputs, each against the
limit that governs it: label maps with every byte value (spread evenly and
at random), a still picture and videos given to --cine past the pixel limit
(one of them declaring a smaller size than it holds), JSON past and at its
size limit, and segmentations with many segments. The inputs are made once
into a work folder; each run is one process, its peak resident memory read from
the kernel's account of it (as /usr/bin/time -v reports it). A run is capped
at --cap-gb of address space so that an unbounded one ends instead of taking
the machine.

    /usr/bin/python3 bench/hostile_memory.py [--gate build/release/tools/orbelin-gate]
        [--work /tmp/orbelin-hostile-bench] [--cap-gb 6] [--only NAME ...]
"""
import argparse
import os
import struct
import subprocess
import sys

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "samples"))
import dicom_writer as dw  # noqa: E402
import seg_writer  # noqa: E402

SAMPLES = os.path.join(HERE, "..", "samples")
MB = 1 << 20
SOURCE_UID = "1.2.826.0.1.3680043.8.498.7001"


def every_value_label_map(work, side):
    """A side x side label map holding all 255 non-zero values, each spread over the whole map."""
    labels, frame = os.path.join(work, f"labels_{side}.png"), os.path.join(work, f"frame_{side}.png")
    if not os.path.exists(labels):
        cv2.imwrite(labels, (np.arange(side * side) % 255 + 1).astype(np.uint8).reshape(side, side))
        cv2.imwrite(frame, np.full((side, side), 60, np.uint8))
    return frame, labels


def random_label_map(work, side):
    """A side x side label map of the 255 non-zero values at random: a region or two for each pixel."""
    labels, frame = os.path.join(work, f"random_labels_{side}.png"), os.path.join(work, f"frame_{side}.png")
    if not os.path.exists(labels):
        cv2.imwrite(labels, np.random.default_rng(1).integers(1, 256, (side, side), dtype=np.uint8))
    return frame, labels


def still(work, side):
    path = os.path.join(work, f"still_{side}.png")
    if not os.path.exists(path):
        cv2.imwrite(path, np.zeros((side, side), np.uint8))
    return path


def written_video(path, backend, fourcc, size, frames):
    """`frames` (BGR pictures of `size`, made only when the file is not there yet) written to `path`."""
    if not os.path.exists(path):
        out = cv2.VideoWriter(path, backend, cv2.VideoWriter_fourcc(*fourcc), 10, size)
        for frame in frames:
            out.write(frame)
        out.release()
    return path


def video(work, width, height, frames):
    return written_video(os.path.join(work, f"video_{width}x{height}.avi"), cv2.CAP_OPENCV_MJPEG, "MJPG",
                         (width, height), (np.full((height, width, 3), 40 + k, np.uint8) for k in range(frames)))


def mp4_video(work, width, height, frames):
    noise = (np.random.default_rng(k).integers(0, 256, (height, width, 3), dtype=np.uint8) for k in range(frames))
    return written_video(os.path.join(work, f"video_{width}x{height}.mp4"), cv2.CAP_FFMPEG, "mp4v", (width, height),
                         noise)


def untrue_video(work, width, height, frames):
    """An MJPEG AVI whose header declares 64x48 but whose frames are width x height."""
    path = os.path.join(work, f"video_{width}x{height}_declared_64x48.avi")
    if not os.path.exists(path):
        data = bytearray(open(video(work, width, height, frames), "rb").read())
        struct.pack_into("<II", data, data.find(b"avih") + 8 + 32, 64, 48)
        struct.pack_into("<4h", data, data.find(b"strh") + 8 + 48, 0, 0, 64, 48)
        struct.pack_into("<ii", data, data.find(b"strf") + 8 + 4, 64, 48)
        open(path, "wb").write(data)
    return path


def padded_json(work, megabytes):
    """Structures with the sample's content, padded with spaces to the size."""
    path = os.path.join(work, f"padded_{megabytes}mb.json")
    if not os.path.exists(path):
        body = open(os.path.join(SAMPLES, "method_a_lvot.json"), "rb").read()
        with open(path, "wb") as f:
            f.write(body)
            f.write(b" " * (megabytes * MB - len(body) - 1))
            f.write(b"\n")
    return path


def source(work):
    path = os.path.join(work, "source.dcm")
    if not os.path.exists(path):
        ds = dw.us_dataset([np.full((12, 16), 90, np.uint8)], regions=[dw.region(0, 0, 15, 11, 0.04)])
        ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID = SOURCE_UID
        ds.save_as(path, write_like_original=False)
    return path


def many_segments(work, count):
    path = os.path.join(work, f"segments_{count}.dcm")
    if not os.path.exists(path):
        from pydicom.dataset import Dataset
        src = Dataset()
        src.SOPClassUID, src.SOPInstanceUID, src.SeriesInstanceUID = dw.UltrasoundImageStorage, SOURCE_UID, SOURCE_UID + ".1"
        mask = np.zeros((12, 16), np.uint8)
        mask[3:8, 4:10] = 1
        segments = [(1, "LVOT", ("13418002", "SCT", "Left ventricle outflow tract"))] + \
                   [(n, f"other {n}", None) for n in range(2, count + 1)]
        seg_writer.write_seg(path, src, segments, [(1, None, mask)])
    return path


def cases(work):
    """name: (what governs it, the limit, its unit, the arguments)."""
    frame_4k, labels_4k = every_value_label_map(work, 4096)
    frame_8k, labels_8k = every_value_label_map(work, 8192)
    labels = os.path.join(SAMPLES, "cine", "labels")
    src = source(work)
    return {
        "label map 4096x4096, 255 values": ("--max-pixels 64 Mi (default)", 64 * MB, "B/pixel",
                                            [frame_4k, labels_4k, "--pixel-spacing", 0.01]),
        "label map 8192x8192, 255 values": ("--max-pixels 64 Mi (default)", 64 * MB, "B/pixel",
                                            [frame_8k, labels_8k, "--pixel-spacing", 0.01]),
        "label map 8192x8192, 255 values at random": ("--max-pixels 64 Mi (default)", 64 * MB, "B/pixel",
                                                      [frame_8k, random_label_map(work, 8192)[1],
                                                       "--pixel-spacing", 0.01]),
        "--cine of a 12000x12000 still": ("--max-pixels 1000000", 1000000, "B/pixel",
                                          ["--cine", still(work, 12000), labels, "--pixel-spacing", 0.03,
                                           "--max-pixels", 1000000]),
        "--cine of a 4000x3000 video": ("--max-pixels 1000000", 1000000, "B/pixel",
                                        ["--cine", video(work, 4000, 3000, 3), labels, "--pixel-spacing", 0.03,
                                         "--max-pixels", 1000000]),
        "--cine of a 4000x3000 MP4": ("--max-pixels 1000000", 1000000, "B/pixel",
                                      ["--cine", mp4_video(work, 4000, 3000, 3), labels, "--pixel-spacing", 0.03,
                                       "--max-pixels", 1000000]),
        "--cine of an 8000x6000 video declaring 64x48": ("--max-pixels 1000000", 1000000, "B/pixel",
                                                         ["--cine", untrue_video(work, 8000, 6000, 3), labels,
                                                          "--pixel-spacing", 0.03, "--max-pixels", 1000000]),
        "1 GB JSON": ("--max-json-mb 256 (default)", 256 * MB, "x",
                      [os.path.join(SAMPLES, "method_a_lvot.png"), padded_json(work, 1024)]),
        "255 MB JSON": ("--max-json-mb 256 (default)", 256 * MB, "x",
                        [os.path.join(SAMPLES, "method_a_lvot.png"), padded_json(work, 255)]),
        "SEG of 60000 segments": ("--max-segments 1024 (default)", 1024, "KB/segment", [src, many_segments(work, 60000)]),
        "SEG of 1024 segments": ("--max-segments 1024 (default)", 1024, "KB/segment", [src, many_segments(work, 1024)]),
    }


# Run from a fresh interpreter: a process's peak memory counts that of the
# process it was forked from (the kernel keeps the high-water mark across
# exec), and this one holds the inputs it made.
MEASURE = """
import os, resource, subprocess, sys, time
cap, argv = int(sys.argv[1]), sys.argv[2:]
def capped():
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))
start = time.monotonic()
p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=capped)
err = p.stderr.read().decode(errors="replace")
_, status, usage = os.wait4(p.pid, 0)
last = [line for line in err.splitlines() if line.startswith("orbelin-gate: ") and "warning" not in line]
print(os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024, time.monotonic() - start)
print(last[-1] if last else "")
"""


def measure(gate, args, cap):
    out = subprocess.run([sys.executable, "-c", MEASURE, str(cap), gate, *map(str, args)], capture_output=True,
                         text=True, check=True).stdout.split("\n", 1)
    status, peak, seconds = out[0].split()
    return int(status), int(peak), float(seconds), out[1].strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--gate", default="build/release/tools/orbelin-gate")
    parser.add_argument("--work", default="/tmp/orbelin-hostile-bench")
    parser.add_argument("--cap-gb", type=float, default=6)
    parser.add_argument("--only", nargs="*")
    a = parser.parse_args()
    os.makedirs(a.work, exist_ok=True)
    print("| input | limit | exit | peak memory | peak / limit | time |")
    print("|---|---|---|---|---|---|")
    for name, (governs, limit, unit, args) in cases(a.work).items():
        if a.only and name not in a.only:
            continue
        status, peak, seconds, message = measure(a.gate, args, int(a.cap_gb * (1 << 30)))
        ratio = f"{peak / limit / (1024 if unit.startswith('KB') else 1):.1f} {unit}"
        print(f"| {name} | {governs} | {status} | {peak / MB:.0f} MB | {ratio} | {seconds:.1f} s |", flush=True)
        if message:
            print(f"|   | {message[:160]} | | | | |", file=sys.stderr)


if __name__ == "__main__":
    main()
