"""The README's production configuration (tools/archive_plugin/orthanc-production.json)
as Orthanc reads it: with this machine's paths and ports put in, the plugin
starts without a problem, with its workers, behind authentication, and what
it did survives a restart."""

import json
import re

from orthanc_server import HttpError
from segmentations import LOOP, LOOP_SEG, ROOT
from test_archive_plugin import done, loop_study, reports_of

EXAMPLE = ROOT / "tools" / "archive_plugin" / "orthanc-production.json"


def production():
    # Orthanc's configuration takes comments on their own lines.
    return json.loads(re.sub(r"(?m)^\s*//.*$", "", EXAMPLE.read_text()))


def test_the_production_configuration_runs_and_keeps_what_the_plugin_did(archive, tmp_path):
    example = production()
    assert example["UserMetadata"]["OrbelinGate"] >= 1024
    user = next(iter(example["RegisteredUsers"].items()))

    def configure(config):
        mine = {key: config[key] for key in ("StorageDirectory", "IndexDirectory", "HttpPort", "DicomPort",
                                             "Plugins", "DicomModalities", "RemoteAccessAllowed")}
        config.clear()
        config.update(example, **mine)

    folder = tmp_path / "archive"
    server = archive(folder=folder, configure=configure, credentials=user)
    assert server.status()["last_errors"] == []
    assert server.plugin_threads()[0] == example["Orbelin"]["Workers"]
    try:
        server.request("GET", "/orbelin/status", credentials=None)
        raise AssertionError("served without credentials")
    except HttpError as e:
        assert e.status == 401
    server.upload(LOOP)
    seg = server.upload(LOOP_SEG)
    server.wait_for(done(1), "processed")
    server.stop()

    server = archive(folder=folder, configure=configure, credentials=user)
    status = server.wait_for(lambda s: s["archive_looked_over"], "the look over the archive")
    assert status["archive_looked_over"]["segmentations"] == 1 and status["processed"] == 0
    assert server.state_of(seg).startswith("processed ")
    reports = reports_of(server, loop_study(server))
    assert len(reports["SR"]) == 1 and len(reports["PR"]) == 1
