#!/usr/bin/python3
"""The archive plugin in a running Orthanc, measured: the time from a
segmentation's arrival to its report's storage, the throughput of many
segmentations sent at once, and Orthanc's memory from the first hundred to
the second (its file cache capped by the configuration), and the workers'
throughput: segmentations already in the archive done at a start, with each
number of workers asked for (so that Orthanc's intake of the files does not
bound it). Not a test: it prints what it measured.

    bench/archive_soak.py [--plugin SO] [--latency N] [--burst N] [--hundreds N] [--workers 1,2,4]
"""

import argparse
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "archive"))
from orthanc_server import Orthanc  # noqa: E402
from segmentations import LOOP, seg_copy  # noqa: E402

WAIT_SECONDS = 1800


def resident_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def processed(server, count, what):
    return server.wait_for(lambda s: s["processed"] >= count and s["queue"]["length"] == 0, what, WAIT_SECONDS)


def latency(plugin, folder, runs):
    """One segmentation at a time, by REST: the plugin's own figure (arrival
    in its callback to the last object stored) and the client's (upload
    returned to the report listed in the study)."""
    server = Orthanc(plugin, folder / "latency").start()
    try:
        image = server.upload(LOOP)
        study = server.get(f"/instances/{image}/study")["ID"]
        inside, outside = [], []
        for n in range(runs):
            seg = seg_copy(folder, f"latency{n}.dcm")
            start = time.monotonic()
            server.upload(seg)
            while len([s for s in server.get(f"/studies/{study}/series")
                       if s["MainDicomTags"].get("Modality") == "SR"]) <= n:
                time.sleep(0.005)
            outside.append(time.monotonic() - start)
            status = processed(server, n + 1, "one segmentation")
            inside.append(status["last_processed"]["seconds_from_arrival"])
        return inside, outside
    finally:
        server.stop()


def burst(plugin, folder, count):
    """`count` segmentations sent at once (one storescu association): the
    time from the first sent to the last processed."""
    segs = [seg_copy(folder, f"burst{n:04}.dcm") for n in range(count)]
    server = Orthanc(plugin, folder / "burst").start()
    try:
        server.upload(LOOP)
        start = time.monotonic()
        server.storescu(*segs)
        sent = time.monotonic() - start
        processed(server, count, "the burst")
        return sent, time.monotonic() - start
    finally:
        server.stop()


def backlog(plugin, folder, count, worker_counts):
    """{workers: seconds} from Orthanc's start to the look over the archive
    done, on copies of one archive holding the loop and `count` segmentations
    stored while the plugin left them alone (its metadata not declared)."""
    segs = [seg_copy(folder, f"backlog{n:04}.dcm") for n in range(count)]
    stored = folder / "backlog"
    server = Orthanc(plugin, stored, configure=lambda c: c.pop("UserMetadata")).start()
    try:
        server.upload(LOOP)
        server.storescu(*segs)
    finally:
        server.stop()
    seconds = {}
    for workers in worker_counts:
        copy = folder / f"backlog-{workers}"
        shutil.copytree(stored / "storage", copy / "storage")
        server = Orthanc(plugin, copy, workers=workers)
        try:
            server.start()
            start = time.monotonic()
            status = server.wait_for(lambda s: s["archive_looked_over"], "the look over the archive", WAIT_SECONDS)
            seconds[workers] = time.monotonic() - start
            if status["processed"] != count:
                raise RuntimeError(f"{status['processed']} of {count} processed: {status}")
        finally:
            server.stop()
    return seconds


def hundreds(plugin, folder, rounds):
    """Orthanc's resident memory after each hundred segmentations."""
    server = Orthanc(plugin, folder / "soak").start()
    try:
        server.upload(LOOP)
        memory = [resident_kib(server.pid)]
        for r in range(rounds):
            segs = [seg_copy(folder, f"soak{r}-{n:03}.dcm") for n in range(100)]
            server.storescu(*segs)
            processed(server, 100 * (r + 1), f"hundred {r + 1}")
            memory.append(resident_kib(server.pid))
        return memory
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", default=str(ROOT / "build/release/tools/archive_plugin/liborbelin_archive.so"))
    parser.add_argument("--latency", type=int, default=10, help="segmentations sent one at a time")
    parser.add_argument("--burst", type=int, default=200, help="segmentations sent at once")
    parser.add_argument("--hundreds", type=int, default=2, help="hundreds for the memory soak")
    parser.add_argument("--workers", default="1,2,4", help="the numbers of workers the backlog is done with")
    args = parser.parse_args()
    plugin = pathlib.Path(args.plugin)
    with tempfile.TemporaryDirectory(prefix="orbelin-soak.") as work:
        folder = pathlib.Path(work)
        inside, outside = latency(plugin, folder, args.latency)
        print(f"arrival to storage, {args.latency} loops of 16 frames one at a time: plugin median "
              f"{statistics.median(inside):.3f} s (min {min(inside):.3f}, max {max(inside):.3f}); "
              f"client, upload to the SR listed: median {statistics.median(outside):.3f} s")
        sent, total = burst(plugin, folder, args.burst)
        print(f"{args.burst} at once: sent in {sent:.2f} s, all processed {total:.2f} s after the first was sent: "
              f"{args.burst / total:.1f} segmentations/s ({16 * args.burst / total:.0f} frames/s)")
        seconds = backlog(plugin, folder, args.burst, [int(w) for w in args.workers.split(",")])
        for workers, t in seconds.items():
            print(f"{args.burst} in the archive at the start, {workers} worker{'s' if workers > 1 else ''}: "
                  f"all processed in {t:.2f} s, {args.burst / t:.1f} segmentations/s "
                  f"({seconds[min(seconds)] / t:.2f}x the speed of the fewest)")
        memory = hundreds(plugin, folder, args.hundreds)
        steps = ", ".join(f"{m / 1024:.1f}" for m in memory)
        print(f"Orthanc's resident memory (MiB) at the start and after each hundred: {steps}; "
              f"first hundred to second: {(memory[2] - memory[1]) / 1024:+.1f} MiB" if len(memory) > 2 else steps)


if __name__ == "__main__":
    main()
