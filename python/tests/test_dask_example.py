"""The Dask example on a local cluster of worker processes prints, frame for
frame, the lines orbelin-gate's batch prints for the samples folder."""

import json
import os
import pathlib
import subprocess
import sys

from tool_lines import on_the_tools_members, with_schema

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"


def test_the_dask_example_agrees_with_the_tools_batch(monkeypatch):
    # Worker processes start from this environment: they import the package
    # and the example from the same places as this process.
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([str(EXAMPLES), os.environ["PYTHONPATH"]]))
    sys.path.insert(0, str(EXAMPLES))
    import dask_frames
    from dask.distributed import Client, LocalCluster

    samples = os.environ["ORBELIN_SAMPLES"]
    with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        lines = dask_frames.place_folder(client, samples)

    # The tool carries its own sanitizer runtime in a sanitized build, which
    # a preloaded one would clash with.
    tool_env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    batch = subprocess.run([os.environ["ORBELIN_GATE"], "--batch", samples],
                           capture_output=True, text=True, env=tool_env)
    assert batch.returncode == 0, batch.stderr
    expected = batch.stdout.splitlines()[:-1]  # the summary line is the batch's own
    assert len(lines) == len(expected) == len(list(pathlib.Path(samples).glob("*.json")))
    assert any(json.loads(l)["placed"] for l in lines) and not all(json.loads(l)["accepted"] for l in lines)
    # Text for text: the same members, numbers and rounding, the schema
    # version first.
    expected = [with_schema(line) for line in expected]
    assert [on_the_tools_members(ours, theirs) for ours, theirs in zip(lines, expected)] == expected

