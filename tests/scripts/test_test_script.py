"""scripts/test.sh on a stand-in project: real CMake and CTest, tests that pass,
fail and skip, and a configuration that breaks; only set-up is stubbed."""

import os
import pathlib
import shutil
import subprocess

import pytest

TEST_SH = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "test.sh"

# Each stage gets two passing tests and a skipped one; the sanitized stage's
# test fails when FAILING is set, and a stage named by BROKEN does not configure.
# The no-vectors stage builds one named target and runs only the differential,
# which the stand-in has too.
PROJECT = """
cmake_minimum_required(VERSION 3.16)
project(standin NONE)
if("$ENV{BROKEN}" STREQUAL "${CMAKE_BINARY_DIR}")
  message(FATAL_ERROR "stand-in configuration error")
endif()
enable_testing()
add_custom_target(test_end_to_end_differential)
add_test(NAME differential.end_to_end COMMAND true)
add_test(NAME passes COMMAND true)
add_test(NAME skipped COMMAND sh -c "exit 77")
set_tests_properties(skipped PROPERTIES SKIP_RETURN_CODE 77)
if(ORBELIN_SANITIZE AND DEFINED ENV{FAILING})
  add_test(NAME sanitized.check COMMAND sh -c "seq 1 100; echo 'stand-in failure'; exit 1")
else()
  add_test(NAME sanitized.check COMMAND true)
endif()
"""


def _run(tmp_path, **env_vars):
    tree = tmp_path / "tree"
    (tree / "scripts").mkdir(parents=True)
    shutil.copy(TEST_SH, tree / "scripts" / "test.sh")
    (tree / "scripts" / "setup.sh").write_text("#!/bin/sh\nexit 0\n")
    (tree / "scripts" / "setup.sh").chmod(0o755)
    (tree / "CMakeLists.txt").write_text(PROJECT)
    env = {"PATH": os.environ["PATH"], **env_vars}
    env = {k: v.replace("TREE", str(tree)) for k, v in env.items()}
    result = subprocess.run(["bash", str(tree / "scripts" / "test.sh")], env=env,
                            capture_output=True, text=True, timeout=120)
    return result, tree


def test_all_passing_prints_one_line_a_stage_and_the_totals(tmp_path):
    result, tree = _run(tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "test: release: building build/release (output in build/test-release.log)"
    assert lines[1].startswith("test: release: 3 passed, 0 failed, 1 skipped (build ")
    assert lines[3].startswith("test: no-vectors: 1 passed, 0 failed, 0 skipped (build ")
    assert lines[5].startswith("test: sanitize: 3 passed, 0 failed, 1 skipped (build ")
    assert lines[-1] == "total: 7 passed, 0 failed, 2 skipped"
    assert len(lines) == 7
    # The build's and the tests' own output is in the stage's log only.
    assert "Configuring done" in (tree / "build" / "test-release.log").read_text()
    assert "tests passed" in (tree / "build" / "test-sanitize.log").read_text()


def test_a_failing_test_names_the_log_and_shows_its_output_s_end(tmp_path):
    result, _ = _run(tmp_path, FAILING="1")
    assert result.returncode == 1
    out = result.stdout
    assert "test: sanitize: 2 passed, 1 failed, 1 skipped" in out
    assert "test: sanitize: FAILED; the whole output is in build/test-sanitize.log" in out
    assert "--- sanitized.check (last 25 lines of its output):" in out
    tail = out[out.index("--- sanitized.check"):].splitlines()[1:-1]
    assert tail[-1] == "  stand-in failure" and len(tail) == 25
    assert out.splitlines()[-1] == "total: 6 passed, 1 failed, 2 skipped"


def test_a_stage_that_does_not_build_fails_the_run_and_the_next_stage_still_runs(tmp_path):
    result, _ = _run(tmp_path, BROKEN="TREE/build/release")
    assert result.returncode == 1
    out = result.stdout
    assert "test: release: the build FAILED after" in out
    assert "stand-in configuration error" in out
    assert "test: sanitize: 3 passed, 0 failed, 1 skipped" in out
    assert out.splitlines()[-1] == "total: 4 passed, 0 failed, 1 skipped"
