"""The fastest of a command's repeated runs, for the benches that time the tool."""
import subprocess
import sys
import time


def best_run(command, repeats):
    """The fastest of `repeats` runs of `command` in seconds, and the last run's
    stdout (bytes); a failed run ends the bench with its stderr."""
    best, out = None, None
    for _ in range(repeats):
        start = time.perf_counter()
        p = subprocess.run([str(c) for c in command], capture_output=True)
        took = time.perf_counter() - start
        if p.returncode != 0:
            sys.exit(f"{command[0]} failed ({p.returncode}): {p.stderr.decode(errors='replace')}")
        best = took if best is None else min(best, took)
        out = p.stdout
    return best, out
