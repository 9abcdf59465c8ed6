"""An Orthanc of a test's own: the archive plugin loaded, the loopback only,
free ports, a storage folder the test gives (kept across a restart), every
wait bounded, stopped by its process id."""

import base64
import json
import os
import pathlib
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts"))
import archive_config  # noqa: E402  (the configuration run_archive.sh writes)

ORTHANC = "/usr/sbin/Orthanc"
START_SECONDS = 60
STOP_SECONDS = 30
REQUEST_SECONDS = 120


class HttpError(Exception):
    def __init__(self, status, body):
        super().__init__(f"HTTP {status}: {body[:300]!r}")
        self.status = status
        self.body = body


class Orthanc:
    def __init__(self, plugin, folder, users=None, queue_capacity=None, workers=None, credentials=None,
                 configure=None):
        """`configure(config)`, when given, changes the configuration before it is written."""
        self.folder = pathlib.Path(folder)
        self.storage = self.folder / "storage"
        self.storage.mkdir(parents=True, exist_ok=True)
        self.http_port, self.dicom_port = archive_config.free_ports(2)
        config = archive_config.configuration(plugin, self.storage, self.http_port, self.dicom_port,
                                              users=users, queue_capacity=queue_capacity, workers=workers)
        if configure:
            configure(config)
        self.config_path = self.folder / "orthanc.json"
        self.config_path.write_text(json.dumps(config, indent=2))
        self.log_path = self.folder / f"orthanc-{self.http_port}.log"
        self.credentials = credentials
        self.process = None

    # -- life -------------------------------------------------------------
    def start(self):
        log = open(self.log_path, "w")
        self.process = subprocess.Popen([ORTHANC, str(self.config_path)], stdout=log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        log.close()
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"Orthanc stopped while starting:\n{self.log()}")
            try:
                self.status()
                return self
            except HttpError as e:
                if e.status == 401:
                    return self  # serving, behind authentication
            except OSError:
                pass
            time.sleep(0.1)
        self.stop()
        raise RuntimeError(f"Orthanc did not answer within {START_SECONDS} s:\n{self.log()}")

    def stop(self, how=signal.SIGTERM):
        """Stopped as an operator stops it (SIGTERM), or cut off (SIGKILL)."""
        self.ask_to_stop(how)
        self.wait_stopped()

    def ask_to_stop(self, how=signal.SIGTERM):
        if self.process is not None and self.process.poll() is None:
            os.kill(self.process.pid, how)

    def wait_stopped(self):
        """Once it has stopped; killed, and an error, after STOP_SECONDS."""
        if self.process is None:
            return
        try:
            self.process.wait(timeout=STOP_SECONDS)
        except subprocess.TimeoutExpired:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=STOP_SECONDS)
            raise RuntimeError(f"Orthanc did not stop within {STOP_SECONDS} s")

    def log(self):
        return self.log_path.read_text(errors="replace")[-4000:]

    @property
    def pid(self):
        return self.process.pid

    # -- REST -------------------------------------------------------------
    def request(self, method, path, body=None, credentials="default", content_type="application/json"):
        data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.http_port}{path}", data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", content_type)
        user = self.credentials if credentials == "default" else credentials
        if user:
            request.add_header("Authorization", "Basic " + base64.b64encode(":".join(user).encode()).decode())
        try:
            with urllib.request.urlopen(request, timeout=REQUEST_SECONDS) as answer:
                return answer.read()
        except urllib.error.HTTPError as e:
            raise HttpError(e.code, e.read()) from None

    def get(self, path, **kw):
        return json.loads(self.request("GET", path, **kw))

    def post(self, path, body, **kw):
        return json.loads(self.request("POST", path, body, **kw))

    def upload(self, path):
        return self.post("/instances", pathlib.Path(path).read_bytes(), content_type="application/dicom")["ID"]

    def status(self):
        return self.get("/orbelin/status")

    def wait_for(self, condition, what, seconds=120):
        """The status once `condition(status)` holds; fails after `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            status = self.status()
            if condition(status):
                return status
            if time.monotonic() > deadline:
                raise AssertionError(f"{what}: not within {seconds} s; status {status}")
            time.sleep(0.05)

    def wait_for_state(self, instance, prefix, seconds=120):
        """The plugin's state of the instance once it starts with `prefix`; fails after `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            state = self.state_of(instance)
            if state is not None and state.startswith(prefix):
                return state
            if time.monotonic() > deadline:
                raise AssertionError(f"{instance}: not {prefix!r} within {seconds} s but {state!r}")
            time.sleep(0.05)

    def problems_of(self, instance):
        return [e["error"] for e in self.status()["last_errors"] if e["instance"] == instance]

    def storescu(self, *files):
        """Sends the files as a scanner does: DCMTK's storescu, one association,
        the files' own SOP classes and transfer syntaxes proposed."""
        subprocess.run(["storescu", "-R", "-xy", "-aet", archive_config.SCANNER_AET, "-aec",
                        archive_config.ARCHIVE_AET, "127.0.0.1", str(self.dicom_port), *map(str, files)],
                       check=True, timeout=REQUEST_SECONDS, capture_output=True)

    # -- what the plugin left ---------------------------------------------
    def series_by_modality(self, study):
        found = {}
        for series in self.get(f"/studies/{study}/series"):
            found.setdefault(series["MainDicomTags"].get("Modality"), []).append(series)
        return found

    def state_of(self, instance):
        try:
            return self.request("GET", f"/instances/{instance}/metadata/{archive_config.STATE_METADATA}").decode()
        except HttpError as e:
            if e.status == 404:
                return None
            raise

    def plugin_threads(self):
        """The process's threads named as the plugin's worker names itself
        (a thread a library starts from it inherits the name)."""
        tasks = pathlib.Path(f"/proc/{self.pid}/task")
        names = []
        for task in tasks.iterdir():
            try:
                names.append((task / "comm").read_text().strip())
            except OSError:
                pass  # the thread ended meanwhile
        return sum(name == "orbelin-gate" for name in names), len(names)
