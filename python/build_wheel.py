#!/usr/bin/python3
"""Builds the orbelin wheel offline, with the library inside the package.

usage: build_wheel.py --library LIBORBELIN --assess-library LIBORBELIN_ASSESS --version VERSION --out DIR

Uses Debian's python3-build and python3-setuptools without network and
without build isolation. The wheel relies on the system's OpenCV runtime
(libopencv-core and libopencv-imgproc 4.6), which the library links.
The package carries the library and its assessment companion, which
post_process calls. Prints the wheel's path.
"""
import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
# The names the package looks for beside itself: the libraries' sonames.
LIBRARY_NAME = "liborbelin.so.1"
ASSESS_LIBRARY_NAME = "liborbelin_assess.so.1"


def build_wheel(library, assess_library, version, out, python=sys.executable):
    out = pathlib.Path(out).resolve()
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as stage:
        stage = pathlib.Path(stage)
        shutil.copytree(HERE / "orbelin", stage / "orbelin",
                        ignore=shutil.ignore_patterns("__pycache__", "*.pyc", "_installed.py"))
        shutil.copy(library, stage / "orbelin" / LIBRARY_NAME)
        shutil.copy(assess_library, stage / "orbelin" / ASSESS_LIBRARY_NAME)
        for name in ("pyproject.toml", "setup.py", "README.md"):
            shutil.copy(HERE / name, stage / name)
        (stage / "VERSION").write_text(version + "\n")
        before = set(out.glob("orbelin-*.whl"))
        done = subprocess.run(
            [python, "-m", "build", "--wheel", "--no-isolation", "--outdir", str(out), str(stage)],
            capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"building the wheel failed:\n{done.stdout}\n{done.stderr}")
    built = sorted(set(out.glob(f"orbelin-{version}-*.whl")) - before) or sorted(out.glob(f"orbelin-{version}-*.whl"))
    if not built:
        sys.exit(f"no orbelin-{version} wheel in {out}")
    return built[-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--assess-library", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    print(build_wheel(args.library, args.assess_library, args.version, args.out))


if __name__ == "__main__":
    main()
