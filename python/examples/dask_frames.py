#!/usr/bin/python3
"""Places the sample gate on every frame of a folder with Dask, one task per
frame, and prints one JSON line per frame as `orbelin-gate --batch` does: the
same members, numbers written as the tool writes them (orbelin.result_json).

usage: dask_frames.py FOLDER [SCHEDULER_ADDRESS]

FOLDER holds NAME.json structure files (as orbelin-gate reads them), each
with its frame NAME.png beside it. Without a scheduler address the frames go
to a cluster of worker processes on this machine; with one, to that
cluster's workers, each of which needs the orbelin package and this file.
"""
import contextlib
import json
import os
import pathlib
import sys

import cv2
import orbelin
from dask.distributed import Client, LocalCluster


def place_frame(frame_path, structures_path, folder):
    """One frame through the library, as the tool's JSON line reports it. The
    paths are read from `folder`, absolute, since a worker of an existing
    cluster has a working folder of its own; the line names them as given."""
    with open(os.path.join(folder, structures_path)) as f:
        doc = json.load(f)
    frame = cv2.imread(os.path.join(folder, frame_path), cv2.IMREAD_UNCHANGED)
    structures = [(s["label"], s["points"]) for s in doc["structures"]]
    result = orbelin.post_process(frame, structures, doc["pixel_spacing"])
    return orbelin.result_json(result, pixel_spacing_source="structures", frame=frame_path,
                               structures=structures_path)


def frames_of(folder):
    """(frame, structures) path pairs in name order, as the tool's batch takes them."""
    return [(str(p.with_suffix(".png")), str(p)) for p in sorted(pathlib.Path(folder).glob("*.json"))]


def place_folder(client, folder):
    pairs = frames_of(folder)
    here = os.path.abspath(os.curdir)
    futures = client.map(place_frame, [f for f, _ in pairs], [s for _, s in pairs], [here] * len(pairs),
                         pure=False)
    return client.gather(futures)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    with contextlib.ExitStack() as stack:
        if len(sys.argv) == 3:
            client = stack.enter_context(Client(sys.argv[2]))
        else:
            # One single-threaded worker process per core; closed after the client.
            cluster = stack.enter_context(LocalCluster(threads_per_worker=1, dashboard_address=None))
            client = stack.enter_context(Client(cluster))
        lines = place_folder(client, sys.argv[1])
    for line in lines:
        print(line)


if __name__ == "__main__":
    main()
