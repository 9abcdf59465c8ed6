"""scripts/run_archive.sh without a plugin names why there is none, from
what the build's configuration found, and exits 2 before it starts anything."""

import subprocess

import pytest

from segmentations import ROOT

CACHES = {
    "not configured": (None, "is not a configured build"),
    "sanitized": ("ORBELIN_SANITIZE:BOOL=ON\n", "the sanitized build"),
    "without the tools": ("ORBELIN_BUILD_TOOLS:BOOL=OFF\n", "without the tools"),
    "without the SDK": ("ORTHANC_PLUGIN_INCLUDE_DIR:PATH=ORTHANC_PLUGIN_INCLUDE_DIR-NOTFOUND\n",
                        "apt-get install orthanc-dev, then configure it again"),
    "not built": ("ORTHANC_PLUGIN_INCLUDE_DIR:PATH=/usr/include\n", "--target orbelin_archive"),
}


@pytest.mark.parametrize("case", CACHES)
def test_without_a_plugin_the_script_names_the_cause(tmp_path, case):
    cache, cause = CACHES[case]
    build = tmp_path / "build"
    build.mkdir()
    if cache is not None:
        (build / "CMakeCache.txt").write_text("ORBELIN_BUILD_TOOLS:BOOL=ON\n" + cache)
    run = subprocess.run([ROOT / "scripts" / "run_archive.sh", build], capture_output=True, text=True, timeout=30)
    assert run.returncode == 2 and cause in run.stderr, run.stderr
    assert run.stdout == ""
