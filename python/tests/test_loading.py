"""Where the package finds the library. Each case runs in a fresh interpreter,
since a process loads the library once."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

PACKAGE = pathlib.Path(__file__).resolve().parents[1] / "orbelin"

CALL = ("import numpy as np, orbelin; "
        "print(orbelin.post_process(np.zeros((8, 8, 3), np.uint8), {}, 0.1).accepted)")


def run(code, pythonpath, library=None):
    env = {k: v for k, v in os.environ.items() if k not in ("ORBELIN_LIBRARY", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(pythonpath)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    if library is not None:
        env["ORBELIN_LIBRARY"] = str(library)
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=pythonpath, capture_output=True, text=True)


def test_finds_the_library_beside_the_package(tmp_path):
    shutil.copytree(PACKAGE, tmp_path / "orbelin")
    shutil.copy(os.environ["ORBELIN_LIBRARY"], tmp_path / "orbelin" / "liborbelin.so.1")
    done = run(CALL, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "True"


def test_environment_variable_wins_and_a_bad_path_is_named(tmp_path):
    shutil.copytree(PACKAGE, tmp_path / "orbelin")
    shutil.copy(os.environ["ORBELIN_LIBRARY"], tmp_path / "orbelin" / "liborbelin.so.1")
    missing = tmp_path / "nowhere" / "liborbelin.so.1"
    done = run(CALL, tmp_path, library=missing)
    assert done.returncode != 0
    assert "OSError" in done.stderr and str(missing) in done.stderr and "ORBELIN_LIBRARY" in done.stderr


def test_importing_needs_no_library(tmp_path):
    done = run("import orbelin", PACKAGE.parent, library=tmp_path / "missing.so")
    assert done.returncode == 0, done.stderr


def test_without_a_library_every_place_looked_at_is_named(tmp_path):
    shutil.copytree(PACKAGE, tmp_path / "orbelin")
    (tmp_path / "orbelin" / "_installed.py").write_text('LIBRARY = "../lib/liborbelin.so.1"\n')
    done = run(CALL, tmp_path)
    assert done.returncode != 0
    for place in (tmp_path / "orbelin" / "liborbelin.so.1", tmp_path / "orbelin" / "liborbelin.so",
                  tmp_path / "lib" / "liborbelin.so.1"):
        assert f"{place}: no such file" in done.stderr
    assert "liborbelin.so.1: liborbelin.so.1: cannot open shared object file" in done.stderr


def test_the_installed_package_finds_the_library_it_was_installed_with(tmp_path):
    shutil.copytree(PACKAGE, tmp_path / "site" / "orbelin")
    (tmp_path / "lib").mkdir()
    shutil.copy(os.environ["ORBELIN_LIBRARY"], tmp_path / "lib" / "liborbelin.so.1")
    (tmp_path / "site" / "orbelin" / "_installed.py").write_text('LIBRARY = "../../lib/liborbelin.so.1"\n')
    done = run(CALL + "; print(orbelin.load_library()._name)", tmp_path / "site")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["True", str(tmp_path / "lib" / "liborbelin.so.1")]


def test_the_default_prefix_installs_where_the_interpreter_looks():
    installed_at = os.environ.get("ORBELIN_PYTHON_INSTALLED_AT", "")
    if not installed_at.startswith("/usr/local/"):
        pytest.skip(f"configured for another prefix: {installed_at!r}")
    assert installed_at in sys.path
