import json
import os
import pathlib
import subprocess

import pytest

from orthanc_server import Orthanc
from segmentations import LOOP, LOOP_SEG, ROOT


@pytest.fixture(scope="session")
def plugin():
    path = os.environ.get("ORBELIN_ARCHIVE_PLUGIN", "")
    if not path:
        why = os.environ.get("ORBELIN_ARCHIVE_NOT_BUILT") or "ORBELIN_ARCHIVE_PLUGIN names no plugin"
        pytest.skip(f"the archive plugin was not built: {why}")
    return pathlib.Path(path)


@pytest.fixture(scope="session")
def stopping():
    """Servers the tests are done with, asked to stop; each is waited for at
    the end of the session. Orthanc takes about 3 s to stop its HTTP and
    DICOM servers, which the next test has no need to wait for."""
    servers = []
    yield servers
    for server in servers:
        server.wait_stopped()


@pytest.fixture
def archive(plugin, tmp_path, stopping):
    """Starts Orthanc servers on tmp_path (archive(**settings)); all are asked
    to stop at the end of the test (a server a test restarts on its folder
    it stops itself, and waits for)."""
    started = []

    def start(folder=None, **settings):
        server = Orthanc(plugin, folder or tmp_path / f"orthanc{len(started)}", **settings)
        started.append(server)
        return server.start()

    yield start
    for server in started:
        server.ask_to_stop()
        stopping.append(server)


@pytest.fixture(scope="session")
def shared_archive(plugin, tmp_path_factory):
    """One Orthanc for the tests that only ask it and leave nothing another
    test counts (their objects are their own); stopped at the end of the session."""
    server = Orthanc(plugin, tmp_path_factory.mktemp("shared")).start()
    yield server
    server.stop()


def cli_lines(*args):
    """What the command line prints for these arguments, line by line."""
    gate = os.environ.get("ORBELIN_GATE", str(ROOT / "build" / "release" / "tools" / "orbelin-gate"))
    out = subprocess.run([gate, *map(str, args)], capture_output=True, text=True, check=True, timeout=300).stdout
    return [json.loads(line) for line in out.splitlines()]


@pytest.fixture(scope="session")
def cli_loop_lines():
    """What the command line prints for the committed loop and its segmentation."""
    return cli_lines("--cine", LOOP, LOOP_SEG)
