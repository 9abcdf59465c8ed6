import os
import pathlib
import subprocess
import json

import pydicom
from pydicom.uid import generate_uid
import pytest

from orthanc_server import Orthanc

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = pathlib.Path(os.environ.get("ORBELIN_SAMPLES", ROOT / "samples"))
LOOP = SAMPLES / "cine" / "loop.dcm"
LOOP_SEG = SAMPLES / "cine" / "loop.seg.dcm"


@pytest.fixture(scope="session")
def plugin():
    path = os.environ.get("ORBELIN_ARCHIVE_PLUGIN", "")
    if not path:
        pytest.skip("the archive plugin was not built: Orthanc's plugin SDK (Debian's orthanc-dev, "
                    "orthanc/OrthancCPlugin.h) was not found when the project was configured")
    return pathlib.Path(path)


@pytest.fixture
def archive(plugin, tmp_path):
    """Starts Orthanc servers on tmp_path (archive(**settings)); all are stopped at the end."""
    started = []

    def start(folder=None, **settings):
        server = Orthanc(plugin, folder or tmp_path / f"orthanc{len(started)}", **settings)
        started.append(server)
        return server.start()

    yield start
    for server in started:
        server.stop()


@pytest.fixture(scope="session")
def cli_loop_lines():
    """What the command line prints for the committed loop and its segmentation."""
    gate = os.environ.get("ORBELIN_GATE", str(ROOT / "build" / "release" / "tools" / "orbelin-gate"))
    out = subprocess.run([gate, "--cine", str(LOOP), str(LOOP_SEG)], capture_output=True, text=True, check=True,
                         timeout=300).stdout
    return [json.loads(line) for line in out.splitlines()]


def seg_copy(path, folder, name, change=None):
    """The committed segmentation under a new SOP Instance UID (and series),
    changed by `change(dataset)` if given, written by pydicom."""
    ds = pydicom.dcmread(LOOP_SEG)
    ds.SOPInstanceUID = generate_uid()
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.SeriesInstanceUID = generate_uid()
    if change:
        change(ds)
    out = pathlib.Path(folder) / name
    ds.save_as(out, write_like_original=False)
    return out


def replace_uid(ds, old, new):
    """Every Referenced SOP Instance UID `old` in the data set, at any depth, made `new`."""
    for element in ds.iterall():
        if element.keyword == "ReferencedSOPInstanceUID" and element.value == old:
            element.value = new
