"""Every command the READMEs show, run as written, in the READMEs' order, from a
fresh clone.

The commands are read from the READMEs' ```sh and ```console blocks (in a
console block, the lines after "$ "), so a command that stops working, or a
README that changes, shows here. They run in README order, each with bash
from the root of a git clone of this tree's HEAD (commit first: the READMEs
read must be the clone's), with the environment of a reader's shell (nothing
pointing into a build tree). A command runs in the stage whose build tree it
names; one that names none runs in the normal build's.

In the normal build nothing is there but the clone: scripts/run_sample.sh,
the first command, builds build/release as it does for a reader, and every
later command uses what the commands before it made, so a step that needs
something no earlier step makes fails here. The one stand-in is the test
command's: scripts/test.sh, which this test is part of, also builds the
tests; this test's own build tree stands in for what it builds (its tests/
folder in build/release, and in the sanitized build the whole tree as
build/sanitize).

What a reader would fill in, and what cannot run here as written, goes through
SUBSTITUTIONS below, each entry with its reason; nothing else is changed. An
entry that no longer matches a command fails the run, so the table cannot go
stale.

ORBELIN_DOCS_BUILD: the build tree; ORBELIN_DOCS_STAGE: release or sanitize.
"""

import dataclasses
import json
import os
import pathlib
import re
import signal
import socket
import subprocess
import sys
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
READMES = ("README.md", "samples/README.md", "tests/robustness/README.md", "python/README.md", "src/README.md",
           "tools/gate/README.md", "tests/README.md")
BUILD = pathlib.Path(os.environ.get("ORBELIN_DOCS_BUILD", ROOT / "build" / "release"))
STAGE = os.environ.get("ORBELIN_DOCS_STAGE", "release")
STAGES = ("release", "sanitize")
# Languages of blocks that hold no command for a shell: code, and output.
NOT_COMMANDS = {"c", "python", "json", "text"}
COMMAND_SECONDS = 600
# Bounds for a command that runs until stopped: to show it is working, then to stop.
READY_SECONDS = 180
STOP_SECONDS = 60


@dataclasses.dataclass
class Substitution:
    readme: str
    command: str           # a part of the command that names it alone
    why: str
    replace: tuple = ()    # (as written, what runs), with {scratch} and {scheduler} filled in
    env: dict = dataclasses.field(default_factory=dict)
    until_stopped: str = ""   # run until this shows in its output, check it still runs, then SIGINT
    stopped_status: int = 0   # its exit status after SIGINT
    special: str = ""         # not run; what the test does instead


SUBSTITUTIONS = (
    Substitution(
        "README.md", "scripts/test.sh",
        "the CI command (.ci/run executes it): it runs this test, so running it here would recurse; "
        "the tests it builds into build/release come from this test's build tree",
        special="ci"),
    Substitution(
        "README.md", "cmake --install build/release                     # as root",
        "installs as root into /usr/local of the machine running the tests: the same install "
        "is staged under a scratch folder with DESTDIR, and what it put there is checked",
        env={"DESTDIR": "{scratch}/root"}),
    Substitution(
        "README.md", '--prefix "$HOME/.local"',
        "the reader's home: a scratch folder stands for it",
        env={"HOME": "{scratch}/home"}),
    Substitution(
        "README.md", "--seed 7 --first 0 --count 100000",
        "100,000 calls take a few minutes; 2,000 run the same way (the CTest differential "
        "tests hold the library to the reference on more)",
        replace=(("--count 100000", "--count 2000"),)),
    Substitution(
        "README.md", "seq 1 15 | xargs -P 15",
        "15 x 8,000 calls take minutes on all cores; 15 x 200 run the same way",
        replace=(("--count 8000", "--count 200"),)),
    Substitution(
        "tests/robustness/README.md", "mkdir -p /tmp/corpus",
        "a folder of the reader's: the fuzzing command's folder, in the scratch folder",
        replace=(("/tmp/corpus", "{scratch}/corpus"),)),
    Substitution(
        "tests/robustness/README.md", "fuzz_post_process -timeout=2",
        "fuzzes until stopped; a folder of the reader's, as above. Started, checked to have "
        "loaded the corpus and to be fuzzing, then stopped with SIGINT (libFuzzer exits 72)",
        replace=(("/tmp/corpus", "{scratch}/corpus"),),
        until_stopped=r"#\d+\s+INITED", stopped_status=72),
    Substitution(
        "tests/robustness/README.md", "replay_fuzz_inputs FILE...",
        "FILE... stands for the reader's inputs: two of the committed regression inputs",
        replace=(("FILE...", "tests/robustness/regressions/over-timeout-row-of-16m-pixels "
                             "tests/robustness/regressions/served-on-255-channels-method-b"),)),
    Substitution(
        "tests/README.md", "run_mutations.py -j 8",
        "a whole mutation run builds the library and the tool once more and takes hours: the same "
        "script checks its whole table instead (every fault's text found once), as the third "
        "command does",
        replace=(("-j 8", "--check"),)),
    Substitution(
        "tests/README.md", "run_mutations.py --only region_sums",
        "builds the library and the tool once more to run a few mutants: checked as above instead",
        replace=(("--only region_sums --tests 'differential|StructureRegions'", "--check"),)),
    Substitution(
        "python/README.md", "cmake --install build/release        # as root",
        "installs as root into /usr/local, as above: staged with DESTDIR",
        env={"DESTDIR": "{scratch}/root"}),
    Substitution(
        "python/README.md", "tcp://host:8786",
        "the reader's cluster: a scheduler this test starts on 127.0.0.1 with one worker that "
        "has the orbelin package (as the README says every worker needs)",
        replace=(("tcp://host:8786", "{scheduler}"),)),
    Substitution(
        "README.md", "scripts/run_archive.sh",
        "runs Orthanc (with --viewer, the viewer's server too) until Ctrl-C: started, checked to "
        "print its ports (and the viewer's address) and its last line, then stopped with SIGINT "
        "(the script exits 130 once Orthanc has stopped and its folder is gone)",
        until_stopped=r"Ctrl-C stops it", stopped_status=130),
    Substitution(
        "README.md", "storescu -R -xy",
        "the ports run_archive.sh printed: those of an archive this test starts with it",
        replace=(("40121", "{dicom_port}"),)),
    Substitution(
        "README.md", "/orbelin/status",
        "the web port run_archive.sh printed, as above",
        replace=(("41234", "{http_port}"),)),
    Substitution(
        "README.md", "/orbelin/gate",
        "the web port run_archive.sh printed, as above",
        replace=(("41234", "{http_port}"),)),
    Substitution(
        "README.md", "/orbelin/redo",
        "the web port run_archive.sh printed, as above",
        replace=(("41234", "{http_port}"),)),
)


def _commands(readme):
    """(line number, command) of every command of a README's shell blocks;
    fails on a fenced block of no or an unknown language, which could hide one."""
    lines = (ROOT / readme).read_text().splitlines()
    found = []
    language = None
    pending, start = "", 0
    for number, line in enumerate(lines, 1):
        fence = re.match(r"^```(\S*)", line)
        if fence and language is None:
            language = fence.group(1)
            assert language in NOT_COMMANDS | {"sh", "console"}, \
                f"{readme}:{number}: a fenced block needs a language (sh, console, or one of {NOT_COMMANDS})"
            continue
        if fence:
            language = None
            continue
        if language == "console":
            if not pending and not line.startswith("$ "):
                continue  # output
            line = line[2:] if not pending else line
        elif language != "sh":
            continue
        if not pending and (not line.strip() or line.lstrip().startswith("#")):
            continue
        if not pending:
            start = number
        pending += line
        if pending.endswith("\\"):
            pending += "\n"
            continue
        found.append((start, pending))
        pending = ""
    return found


ALL_COMMANDS = [(readme, number, command) for readme in READMES for number, command in _commands(readme)]


def _substitution(readme, command):
    matches = [s for s in SUBSTITUTIONS if s.readme == readme and s.command in command]
    assert len(matches) <= 1, f"several substitutions match {command!r}"
    return matches[0] if matches else None


def _stage(command):
    named = [stage for stage in STAGES if f"build/{stage}" in command]
    return named[0] if named else "release"


def _reader_env(**extra):
    """A reader's shell: nothing that points at this tree or its build."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("ORBELIN_", "ASAN_", "UBSAN_", "PYTEST_"))
           and k not in ("PYTHONPATH", "LD_LIBRARY_PATH", "LD_PRELOAD", "PYTHONDONTWRITEBYTECODE")}
    env.update(extra)
    return env


@pytest.fixture(scope="module")
def clone(tmp_path_factory):
    """A git clone of this tree's HEAD; in the sanitized build, with this
    build tree as the build/sanitize the test command would have made."""
    tree = tmp_path_factory.mktemp("clone") / "orbelin"
    subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", str(ROOT), str(tree)], check=True)
    for readme in READMES:
        assert (tree / readme).read_text() == (ROOT / readme).read_text(), \
            f"{readme} differs from HEAD's: commit it, as the commands run in a clone of HEAD"
    if STAGE == "sanitize":
        (tree / "build").mkdir()
        (tree / "build" / "sanitize").symlink_to(BUILD)
    return tree


def _stand_in_for_the_test_command(tree):
    """What scripts/test.sh adds to build/release for the commands after it:
    the tests, from this build tree."""
    if STAGE != "release":
        return
    built = tree / "build" / "release"
    assert built.is_dir(), "no build/release before the test command: the README's first command makes it"
    if not (built / "tests").exists():
        (built / "tests").symlink_to(BUILD / "tests")


@pytest.fixture(scope="module")
def scratch(tmp_path_factory):
    folder = tmp_path_factory.mktemp("scratch")
    (folder / "corpus").mkdir()
    return folder


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="module")
def scheduler(clone, tmp_path_factory):
    """A Dask scheduler on 127.0.0.1 with one worker that can import orbelin,
    started on demand and stopped by process id."""
    started = []

    def start():
        if started:
            return started[0]
        address = f"tcp://127.0.0.1:{_free_port()}"
        logs = tmp_path_factory.mktemp("dask")
        worker_env = _reader_env(PYTHONPATH=str(clone / "python"),
                                 ORBELIN_LIBRARY=str(clone / "build" / "release" / "liborbelin.so.1"))
        port = address.rsplit(":", 1)[1]
        processes = [
            subprocess.Popen(["/usr/bin/dask-scheduler", "--host", "127.0.0.1", "--port", port,
                              "--no-dashboard"], stdout=open(logs / "scheduler.log", "w"),
                             stderr=subprocess.STDOUT, env=_reader_env()),
            subprocess.Popen(["/usr/bin/dask-worker", address, "--no-nanny", "--nthreads", "2",
                              "--no-dashboard", "--local-directory", str(logs)],
                             stdout=open(logs / "worker.log", "w"), stderr=subprocess.STDOUT,
                             env=worker_env, cwd=logs)]
        started.extend([address, processes])
        subprocess.run(["/usr/bin/python3", "-c",
                        "import sys; from distributed import Client; "
                        "Client(sys.argv[1], timeout=60).wait_for_workers(1, timeout=60)", address],
                       check=True, timeout=150, env=_reader_env())
        return address

    yield start
    for process in started[1] if started else []:
        process.terminate()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


@pytest.fixture(scope="module")
def archive(clone, tmp_path_factory):
    """scripts/run_archive.sh of the copy, started on demand for the commands
    that talk to it (their ports), stopped with SIGINT by process id."""
    started = []

    def start():
        if started:
            return started[0]
        log = tmp_path_factory.mktemp("archive") / "run_archive.log"
        process = subprocess.Popen(["bash", "scripts/run_archive.sh"], cwd=clone, env=_reader_env(),
                                   stdout=open(log, "w"), stderr=subprocess.STDOUT)
        deadline = time.monotonic() + READY_SECONDS
        while not (found := re.search(r"http://127\.0\.0\.1:(\d+)/.*\nDICOM port (\d+)", log.read_text())):
            assert process.poll() is None, f"run_archive.sh stopped ({process.returncode}):\n{log.read_text()}"
            assert time.monotonic() < deadline, f"run_archive.sh printed no ports:\n{log.read_text()}"
            time.sleep(0.2)
        started.extend([{"http_port": found.group(1), "dicom_port": found.group(2)}, process])
        return started[0]

    yield start
    if started:
        process = started[1]
        process.send_signal(signal.SIGINT)
        try:
            process.wait(timeout=STOP_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _fill(text, scratch, scheduler, archive):
    if "{scheduler}" in text:
        text = text.replace("{scheduler}", scheduler())
    for port in ("http_port", "dicom_port"):
        if "{" + port + "}" in text:
            text = text.replace("{" + port + "}", archive()[port])
    return text.replace("{scratch}", str(scratch))


def _describe(command, ran, result):
    said = f"$ {command}" + (f"\n  ran as: {ran}" if ran != command else "")
    return (f"{said}\nexit status {result.returncode}\n--- stdout (end):\n{result.stdout[-3000:]}"
            f"\n--- stderr (end):\n{result.stderr[-3000:]}")


def _run_until_stopped(ran, cwd, env, ready, status, log):
    with open(log, "w") as out:
        process = subprocess.Popen(["bash", "-c", ran], cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT)
    said = lambda: log.read_text(errors="replace")[-3000:]  # noqa: E731
    try:
        deadline = time.monotonic() + READY_SECONDS
        while not re.search(ready, log.read_text(errors="replace")):
            assert process.poll() is None, f"stopped by itself ({process.returncode}):\n{said()}"
            assert time.monotonic() < deadline, f"no {ready!r} within {READY_SECONDS} s:\n{said()}"
            time.sleep(0.5)
        time.sleep(2)
        assert process.poll() is None, f"stopped by itself ({process.returncode}):\n{said()}"
        # bash -c runs a lone command in its own place, so the signal reaches it.
        process.send_signal(signal.SIGINT)
        process.wait(timeout=STOP_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == status, f"status {process.returncode} after SIGINT:\n{said()}"


# Checks beyond the exit status, by a part of the command.
def _check_run_sample(result, tree, scratch):
    json.loads(result.stdout)  # only the JSON on stdout: `| jq .` reads it
    assert json.loads(result.stdout)["placed"] is True
    assert (tree / "build" / "sample-overlay.png").stat().st_size > 0
    # The build is its own, made here from the clone.
    assert not (tree / "build" / "release").is_symlink()


def _check_system_install(result, tree, scratch):
    prefix = scratch / "root" / "usr" / "local"
    for installed in ("include/orbelin.h", "bin/orbelin-gate", "share/man/man1/orbelin-gate.1",
                      "share/doc/orbelin/LICENSE"):
        assert (prefix / installed).is_file(), f"{installed} not installed under {prefix}"
    for library in ("liborbelin.so.1", "liborbelin_assess.so.1"):
        assert list(prefix.glob(f"lib*/**/{library}")), f"no {library} under {prefix}"
    assert list(prefix.glob("lib/python3*/dist-packages/orbelin/_installed.py")), "no Python package"


def _check_home_install(result, tree, scratch):
    assert (scratch / "home" / ".local" / "bin" / "orbelin-gate").is_file()


def _check_cine(result, tree, scratch):
    """The output the README shows after the command is the output it gives."""
    text = (ROOT / "README.md").read_text()
    after = text[text.index("--plot cine_plot.png --overlay-video overlays.avi"):]
    first, summary = re.findall(r"```json\n(.*?)\n```", after, re.S)[:2]
    stderr = re.search(r"```text\n(.*?)```", after, re.S).group(1)
    lines = result.stdout.splitlines()
    assert lines[0] == first and lines[-1] == summary
    assert result.stderr == stderr
    for written in ("cine_plot.png", "overlays.avi"):
        assert (tree / written).stat().st_size > 0


def _check_archive_status(result, tree, scratch):
    status = json.loads(result.stdout)
    assert status["failed"] == 0 and status["queue"]["capacity"] > 0


def _check_archive_gate(result, tree, scratch):
    lines = json.loads(result.stdout)
    assert lines[-1]["summary"]["frames"] == 16 and lines[0]["placed"] is True


def _check_gate_checks(result, tree, scratch):
    """The checks the README shows are the ones the tool prints: the command's
    output, and the samples' table, row by row."""
    text = (ROOT / "README.md").read_text()
    after = text[text.index(GATE_CHECKS_COMMAND):]
    assert result.stdout.strip() == re.search(r"```json\n(.*?)\n```", after, re.S).group(1)
    assert result.stderr == ""  # no check failed
    rows = re.findall(r"^\| ([\w/]+) \| (placed|not placed|refused) \|(.*)\|$", after, re.M)
    assert len(rows) == 9
    tool = tree / "build" / STAGE / "tools" / "orbelin-gate"
    for name, outcome, rest in rows:
        line = json.loads(subprocess.run([str(tool), f"samples/{name}.png", f"samples/{name}.json"], cwd=tree,
                                         capture_output=True, text=True, env=_reader_env()).stdout)
        way, *values, warnings = [cell.strip() for cell in rest.split("|")]
        keys = ["in_frame", "in_sector", "depth_cm", "beam_flow_angle_deg", "in_outflow_tract",
                "outflow_tract_margin_mm", "valve_distance_mm"]
        assert (line["outcome"], [json.dumps(line["checks"][k]) for k in keys]) == (outcome, values), name
        assert way == ", ".join(filter(None, (line["method"], line["way"], line["route"]))), name
        assert ", ".join(w["code"] for w in line["warnings"]) == warnings, name


GATE_CHECKS_COMMAND = "samples/apical/a5c_lvot_800x600.png samples/apical/a5c_lvot_800x600.json"


def _check_inputs_belong(result, tree, scratch):
    """The warnings the README shows for the label map given as the frame."""
    text = (ROOT / "README.md").read_text()
    after = text[text.index("samples/method_a_lvot.labels.png samples/method_a_lvot.json\n"):]
    assert result.stdout.strip() == re.search(r"```json\n(.*?)\n```", after, re.S).group(1)
    assert result.stderr == re.search(r"```text\n(.*?)```", after, re.S).group(1)


CHECKS = {
    "scripts/run_sample.sh": _check_run_sample,
    "cmake --install build/release        ": _check_system_install,
    '--prefix "$HOME/.local"': _check_home_install,
    "--plot cine_plot.png --overlay-video overlays.avi": _check_cine,
    "/orbelin/status": _check_archive_status,
    "/orbelin/gate": _check_archive_gate,
    GATE_CHECKS_COMMAND: _check_gate_checks,
    "orbelin-gate samples/method_a_lvot.labels.png samples/method_a_lvot.json": _check_inputs_belong,
}


@pytest.mark.parametrize("readme, number, command", ALL_COMMANDS,
                         ids=[f"{r}:{n}" for r, n, _ in ALL_COMMANDS])
def test_documented_command_runs_as_written(readme, number, command, clone, scratch, scheduler, archive):
    if _stage(command) != STAGE:
        pytest.skip(f"names build/{_stage(command)}: runs in that stage's CTest")
    substitution = _substitution(readme, command)
    if substitution and substitution.special == "ci":
        ci = (ROOT / ".ci" / "run").read_text().splitlines()
        assert ci[-1] == f"exec {command.split()[0]}", ".ci/run no longer runs the README's test command"
        _stand_in_for_the_test_command(clone)
        return
    ran, env = command, _reader_env()
    if substitution:
        for written, instead in substitution.replace:
            assert written in ran, f"{written!r} is no longer in {command!r}"
            ran = ran.replace(written, _fill(instead, scratch, scheduler, archive))
        env.update({k: _fill(v, scratch, scheduler, archive) for k, v in substitution.env.items()})
        if substitution.until_stopped:
            _run_until_stopped(ran, clone, env, substitution.until_stopped, substitution.stopped_status,
                               scratch / f"{pathlib.Path(readme).parent.name or 'top'}-{number}.log")
            return
    result = subprocess.run(["bash", "-c", ran], cwd=clone, env=env, capture_output=True, text=True,
                            timeout=COMMAND_SECONDS)
    assert result.returncode == 0, _describe(command, ran, result)
    for part, check in CHECKS.items():
        if part in command:
            check(result, clone, scratch)


def test_every_substitution_and_check_matches_a_command():
    for s in SUBSTITUTIONS:
        assert [c for r, _, c in ALL_COMMANDS if r == s.readme and s.command in c], \
            f"no command of {s.readme} has {s.command!r}: the table is stale"
    for part in CHECKS:
        assert [c for _, _, c in ALL_COMMANDS if part in c], f"no command has {part!r}"


def test_every_readme_is_read():
    tracked = subprocess.run(["git", "-C", str(ROOT), "ls-files", "*README.md"], check=True,
                             capture_output=True, text=True).stdout.split()
    assert sorted(tracked) == sorted(READMES), "a README's commands are not run: add it to READMES"


if __name__ == "__main__":
    for readme, number, command in ALL_COMMANDS:
        print(f"{readme}:{number} [{_stage(command)}] {command}")
    sys.exit(0)
