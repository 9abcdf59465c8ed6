"""The wheel, built offline with the library and its assessment companion
inside, installed into a fresh virtual environment (numpy from the system's
packages), places and checks a gate on a sample with no variable pointing at
either library."""

import json
import os
import pathlib
import subprocess
import sys

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from build_wheel import build_wheel  # noqa: E402

PLACE_SAMPLE = """
import json, sys
import cv2
import orbelin
frame_path, structures_path = sys.argv[1:]
with open(structures_path) as f:
    doc = json.load(f)
structures = [(s["label"], s["points"]) for s in doc["structures"]]
r = orbelin.post_process(cv2.imread(frame_path, cv2.IMREAD_UNCHANGED), structures, doc["pixel_spacing"])
print(json.dumps({"module": orbelin.__file__, "library": orbelin.load_library()._name,
                  "companion": orbelin.load_assess_library()._name, "x": r.x, "y": r.y, "score": r.score,
                  "depth_cm": r.checks.depth_cm}))
"""


def test_the_wheel_places_a_gate_from_a_fresh_virtual_environment(tmp_path):
    library = pathlib.Path(os.environ["ORBELIN_LIBRARY"])
    wheel = build_wheel(library, library.parent / "liborbelin_assess.so.1", os.environ["ORBELIN_VERSION"],
                        tmp_path / "dist")
    assert wheel.name.startswith(f"orbelin-{os.environ['ORBELIN_VERSION']}-py3-none-linux_")

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    # Only what a user's shell would have: nothing that points at this tree.
    env = {k: v for k, v in os.environ.items()
           if k not in ("ORBELIN_LIBRARY", "ORBELIN_ASSESS_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    install = subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--no-deps", str(wheel)],
                             env={k: v for k, v in env.items() if k != "LD_PRELOAD"},
                             capture_output=True, text=True)
    assert install.returncode == 0, install.stdout + install.stderr

    samples = pathlib.Path(os.environ["ORBELIN_SAMPLES"])
    placed = subprocess.run(
        [str(python), "-c", PLACE_SAMPLE, str(samples / "method_a_lvot.png"), str(samples / "method_a_lvot.json")],
        env=env, cwd=tmp_path, capture_output=True, text=True)
    assert placed.returncode == 0, placed.stderr
    r = json.loads(placed.stdout)
    package = pathlib.Path(r["module"]).parent
    assert package.is_relative_to(venv)
    assert pathlib.Path(r["library"]) == package / "liborbelin.so.1"
    assert pathlib.Path(r["companion"]) == package / "liborbelin_assess.so.1"
    # The gate the tool gives for the same sample.
    # Without the interpreter's preloaded sanitizer runtime: a sanitized tool
    # carries its own.
    cli = subprocess.run([os.environ["ORBELIN_GATE"], samples / "method_a_lvot.png",
                          samples / "method_a_lvot.json"], capture_output=True, text=True, check=True,
                         env={k: v for k, v in env.items() if k != "LD_PRELOAD"})
    expected = json.loads(cli.stdout)
    assert (r["x"], r["y"]) == (expected["x"], expected["y"])
    assert np.float32(r["score"]) == np.float32(expected["score"])
    assert r["depth_cm"] > 0
