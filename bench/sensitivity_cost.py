"""What --sensitivity costs per frame: orbelin-gate --batch over one
committed apical sample repeated, on one worker, with and without
--sensitivity, for each sample at both frame sizes. The machine's load
average is printed with the numbers: on a shared machine they are only as
good as it was quiet.

    /usr/bin/python3 bench/sensitivity_cost.py [--gate build/release/tools/orbelin-gate]
        [--frames 40] [--repeats 3]
"""
import argparse
import json
import os
import tempfile

from best_run import best_run

HERE = os.path.dirname(os.path.abspath(__file__))
APICAL = os.path.join(HERE, "..", "samples", "apical")


def best_seconds(gate, listing, extra, repeats):
    return best_run([gate, "--batch", listing, "--jobs", "1", *extra], repeats)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--gate", default=os.path.join(HERE, "..", "build", "release", "tools", "orbelin-gate"))
    ap.add_argument("--frames", type=int, default=40)
    ap.add_argument("--repeats", type=int, default=3)
    a = ap.parse_args()
    with open(os.path.join(APICAL, "samples.list")) as f:
        pairs = [line.split() for line in f if line.strip() and not line.startswith("#")]
    print(f"load average {os.getloadavg()[0]:.1f}; {a.frames} frames a run, best of {a.repeats}, --jobs 1")
    print(f"{'sample':28} {'calls':>5} {'plain ms':>9} {'with ms':>8} {'extra ms':>9} {'largest mm':>10}")
    with tempfile.TemporaryDirectory() as work:
        for frame, structures in pairs:
            listing = os.path.join(work, "list")
            with open(listing, "w") as f:
                f.write(f"{os.path.join(APICAL, frame)} {os.path.join(APICAL, structures)}\n" * a.frames)
            plain, _ = best_seconds(a.gate, listing, [], a.repeats)
            with_it, out = best_seconds(a.gate, listing, ["--sensitivity"], a.repeats)
            line = json.loads(out.splitlines()[0])
            s = line["checks"]["sensitivity"] or {}
            per = 1000.0 / a.frames
            print(f"{frame[:-4]:28} {s.get('calls', 0):>5} {plain * per:>9.2f} {with_it * per:>8.2f} "
                  f"{(with_it - plain) * per:>9.2f} {s.get('largest_displacement_mm')!s:>10}")


if __name__ == "__main__":
    main()
