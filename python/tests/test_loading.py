"""Where the package finds the library and its assessment companion, which
post_process calls. Each case runs in a fresh interpreter, since a process
loads a library once."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

PACKAGE = pathlib.Path(__file__).resolve().parents[1] / "orbelin"
LIBRARY = pathlib.Path(os.environ["ORBELIN_LIBRARY"])
# The build puts the companion beside the library.
ASSESS_LIBRARY = pathlib.Path(os.environ.get("ORBELIN_ASSESS_LIBRARY", LIBRARY.parent / "liborbelin_assess.so.1"))
VARIABLES = ("ORBELIN_LIBRARY", "ORBELIN_ASSESS_LIBRARY", "LD_LIBRARY_PATH")

CALL = ("import numpy as np, orbelin; "
        "print(orbelin.post_process(np.zeros((8, 8, 3), np.uint8), {}, 0.1).accepted, "
        "orbelin.load_assess_library()._name)")


def run(code, pythonpath, **variables):
    env = {k: v for k, v in os.environ.items() if k not in VARIABLES}
    env.update({k: str(v) for k, v in variables.items()})
    env["PYTHONPATH"] = str(pythonpath)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=pythonpath, capture_output=True, text=True)


def package_with_libraries(folder):
    shutil.copytree(PACKAGE, folder / "orbelin")
    shutil.copy(LIBRARY, folder / "orbelin" / "liborbelin.so.1")
    shutil.copy(ASSESS_LIBRARY, folder / "orbelin" / "liborbelin_assess.so.1")
    return folder / "orbelin"


def test_finds_both_libraries_beside_the_package(tmp_path):
    package = package_with_libraries(tmp_path)
    done = run(CALL + "; print(orbelin.load_library()._name)", tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["True", str(package / "liborbelin_assess.so.1"), str(package / "liborbelin.so.1")]


def test_the_companion_comes_from_the_folder_of_the_library_named(tmp_path):
    package_with_libraries(tmp_path)
    build = tmp_path / "build"
    build.mkdir()
    shutil.copy(LIBRARY, build / "liborbelin.so.1")
    done = run(CALL, tmp_path, ORBELIN_LIBRARY=build / "liborbelin.so.1")
    assert done.returncode != 0
    # Not the package's own copy: a library and its companion from two builds
    # would disagree.
    assert f"{build / 'liborbelin_assess.so.1'}: no such file" in done.stderr
    shutil.copy(ASSESS_LIBRARY, build / "liborbelin_assess.so.1")
    done = run(CALL, tmp_path, ORBELIN_LIBRARY=build / "liborbelin.so.1")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["True", str(build / "liborbelin_assess.so.1")]


@pytest.mark.parametrize("variable, load", [("ORBELIN_LIBRARY", "load_library"),
                                            ("ORBELIN_ASSESS_LIBRARY", "post_process")])
def test_the_environment_variable_wins_and_a_bad_path_is_named(tmp_path, variable, load):
    package_with_libraries(tmp_path)
    missing = tmp_path / "nowhere" / "lib.so"
    code = "import orbelin; orbelin.load_library()" if load == "load_library" else CALL
    done = run(code, tmp_path, **{variable: missing})
    assert done.returncode != 0
    assert "OSError" in done.stderr and str(missing) in done.stderr and variable in done.stderr


def test_importing_needs_no_library(tmp_path):
    done = run("import orbelin", PACKAGE.parent, ORBELIN_LIBRARY=tmp_path / "missing.so",
               ORBELIN_ASSESS_LIBRARY=tmp_path / "missing.so")
    assert done.returncode == 0, done.stderr


def test_without_a_library_every_place_looked_at_is_named(tmp_path):
    shutil.copytree(PACKAGE, tmp_path / "orbelin")
    (tmp_path / "orbelin" / "_installed.py").write_text(
        'LIBRARY = "../lib/liborbelin.so.1"\nASSESS_LIBRARY = "../lib/liborbelin_assess.so.1"\n')
    done = run(CALL, tmp_path)
    assert done.returncode != 0
    for place in (tmp_path / "orbelin" / "liborbelin_assess.so.1", tmp_path / "orbelin" / "liborbelin_assess.so",
                  tmp_path / "lib" / "liborbelin_assess.so.1"):
        assert f"{place}: no such file" in done.stderr
    assert "liborbelin_assess.so.1: liborbelin_assess.so.1: cannot open shared object file" in done.stderr
    assert "ORBELIN_ASSESS_LIBRARY" in done.stderr


def test_the_installed_package_finds_the_libraries_it_was_installed_with(tmp_path):
    shutil.copytree(PACKAGE, tmp_path / "site" / "orbelin")
    (tmp_path / "lib").mkdir()
    shutil.copy(LIBRARY, tmp_path / "lib" / "liborbelin.so.1")
    shutil.copy(ASSESS_LIBRARY, tmp_path / "lib" / "liborbelin_assess.so.1")
    (tmp_path / "site" / "orbelin" / "_installed.py").write_text(
        'LIBRARY = "../../lib/liborbelin.so.1"\nASSESS_LIBRARY = "../../lib/liborbelin_assess.so.1"\n')
    done = run(CALL + "; print(orbelin.load_library()._name)", tmp_path / "site")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["True", str(tmp_path / "lib" / "liborbelin_assess.so.1"),
                                   str(tmp_path / "lib" / "liborbelin.so.1")]


def test_the_default_prefix_installs_where_the_interpreter_looks():
    installed_at = os.environ.get("ORBELIN_PYTHON_INSTALLED_AT", "")
    if not installed_at.startswith("/usr/local/"):
        pytest.skip(f"configured for another prefix: {installed_at!r}")
    assert installed_at in sys.path
