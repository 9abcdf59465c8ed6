#!/usr/bin/python3
"""Orthanc's configuration for running the archive plugin on this machine.

Written by scripts/run_archive.sh and by the archive tests, so both run the
same Orthanc. Orthanc 1.10 has no setting for the address it listens on, so
the loopback is the only way in by these: HTTP clients other than the
loopback are refused ("RemoteAccessAllowed": false), and C-STORE is taken
only from the one known modality, the loopback ("DicomCheckModalityHost").
"""

import argparse
import json
import pathlib
import socket

# The user metadata where the plugin records what it did with each
# segmentation (the plugin's kStateMetadata); user metadata take 1024 up.
STATE_METADATA = "OrbelinGate"
STATE_METADATA_INDEX = 4242
ARCHIVE_AET = "ORBELIN"
SCANNER_AET = "STORESCU"
# Orthanc's cache of decoded files, capped so memory measures what stays.
STORAGE_CACHE_MB = 16
# Debian's DICOMweb plugin (orthanc-dicomweb), through which the web viewer
# reads the studies (--viewer).
DICOMWEB_PLUGIN = "/usr/share/orthanc/plugins/libOrthancDicomWeb.so"
DICOMWEB_ROOT = "/dicom-web/"


def free_ports(count):
    """Ports free on the loopback now (the sockets are closed before Orthanc binds them)."""
    sockets = [socket.socket() for _ in range(count)]
    try:
        for s in sockets:
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def configuration(plugin, storage, http_port, dicom_port, users=None, queue_capacity=None, workers=None,
                  dicomweb=False):
    config = {
        "Name": "orbelin-archive",
        "StorageDirectory": str(storage),
        "IndexDirectory": str(storage),
        "Plugins": [str(plugin)],
        "HttpPort": http_port,
        "DicomPort": dicom_port,
        "DicomAet": ARCHIVE_AET,
        "RemoteAccessAllowed": False,
        "AuthenticationEnabled": bool(users),
        "RegisteredUsers": users or {},
        "DicomAlwaysAllowEcho": False,
        "DicomAlwaysAllowStore": False,
        "DicomCheckModalityHost": True,
        "DicomModalities": {"scanner": [SCANNER_AET, "127.0.0.1", 104]},
        "UserMetadata": {STATE_METADATA: STATE_METADATA_INDEX},
        "MaximumStorageCacheSize": STORAGE_CACHE_MB,
        "SaveJobs": False,
    }
    own = {"QueueCapacity": queue_capacity, "Workers": workers}
    if any(v is not None for v in own.values()):
        config["Orbelin"] = {k: v for k, v in own.items() if v is not None}
    if dicomweb:
        # No "Host": the addresses in its answers are then those the request
        # came to, the viewer's own, which passes the request on.
        config["Plugins"].append(DICOMWEB_PLUGIN)
        config["DicomWeb"] = {"Enable": True, "Root": DICOMWEB_ROOT, "EnableWado": False}
    return config


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--storage", required=True)
    parser.add_argument("--out", required=True, help="the configuration file to write")
    parser.add_argument("--viewer", action="store_true", help="with the DICOMweb service the web viewer reads")
    args = parser.parse_args()
    http_port, dicom_port = free_ports(2)
    config = configuration(pathlib.Path(args.plugin).resolve(), pathlib.Path(args.storage).resolve(),
                           http_port, dicom_port, dicomweb=args.viewer)
    pathlib.Path(args.out).write_text(json.dumps(config, indent=2) + "\n")
    print(http_port, dicom_port)


if __name__ == "__main__":
    main()
