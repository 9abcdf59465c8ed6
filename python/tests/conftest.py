"""What the tests read from the environment, defaulted to this tree's layout
(the build scripts/run_sample.sh makes), so that python/README.md's test
command runs as written from the repository's root; CTest sets every one."""

import os
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "release"


def _version():
    header = (ROOT / "include" / "orbelin.h").read_text()
    return re.search(r'#define ORBELIN_VERSION_STRING "([0-9.]+)"', header).group(1)


os.environ.setdefault("ORBELIN_LIBRARY", str(BUILD / "liborbelin.so.1"))
os.environ.setdefault("ORBELIN_SAMPLES", str(ROOT / "samples"))
os.environ.setdefault("ORBELIN_GATE", str(BUILD / "tools" / "orbelin-gate"))
os.environ.setdefault("ORBELIN_VERSION", _version())
os.environ.setdefault("PYTHONPATH", str(ROOT / "python"))
