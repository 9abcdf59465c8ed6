#!/usr/bin/python3
"""Mutation testing of the library, the assessment and the tool: single
plausible faults put into src/ and tools/gate/ one at a time, each built and
put through the tests that guard it, which should fail.

The working checkout is never touched. The files git knows of (tracked, and
untracked ones not ignored) are copied into a scratch tree under
build/mutation/, builds are configured there once and rebuilt incrementally;
each mutant is written into the copy, built, tested and written back. A
second run copies only the files that changed since the first.

A mutant marked `equivalent` (with the reason) changes no result the
library promises: it is run, and counts only if a test kills it anyway.

One build serves every mutant: its tests run the library's a second time
with the vector paths off (ORBELIN_FORCE_SCALAR=1), so a fault in a
fallback an AVX2 processor skips is seen there. A mutant of the library is
put through the tests labelled unit; one of the assessment, through those
and then, if it lives, the tool's and the Python package's (which read its
checks); one of the tool, through the unit and then the tool tests.

Usage: tests/mutation/run_mutations.py [-j N] [--only REGEX] [--tests REGEX]
See --help for the rest. Prints each mutant's fate and the score; exits 1
when a mutant survives, 2 when the table no longer matches the code.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import tomllib
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
DEFAULT_TABLE = Path(__file__).resolve().parent / "mutations.toml"
# The labels of the tests each area's mutants go through (ctest -L), in
# turn: the quick unit tests first, the slower ones only for a mutant they
# left alive. The others (the README commands, the install, the archive in
# a running Orthanc, fuzzing, memcheck) see no fault these miss, at many
# times their cost.
AREA_LABELS = (("src/assess/", ("^unit$", "^(tool|python)$")), ("tools/", ("^unit$", "^tool$")), ("", ("^unit$",)))
# Seconds a test of those labels may take before it counts as hanging: the
# tool's test files each run the tool many times.
LABEL_TIMEOUTS = {"^unit$": 20}
OTHER_TIMEOUT = 300
# The archive plugin is left out: its tests are not run.
COMMON_ARGS = ["-DCMAKE_BUILD_TYPE=Release", "-DORBELIN_BUILD_TESTS=ON", "-DORBELIN_BUILD_TOOLS=ON",
               "-DORBELIN_BUILD_BENCHMARKS=OFF", "-DORTHANC_PLUGIN_INCLUDE_DIR=ORTHANC_PLUGIN_INCLUDE_DIR-NOTFOUND"]
# A mutant's suite may take this many times the unmutated suite's time
# (plus one test's timeout) before it counts as hanging.
SUITE_LIMIT_FACTOR = 3
FIELDS = {"file", "find", "replace", "fault"}
OPTIONAL_FIELDS = {"requires", "equivalent"}


class TableError(Exception):
    pass


def load_table(path):
    with open(path, "rb") as f:
        entries = tomllib.load(f).get("mutant", [])
    problems = []
    for n, m in enumerate(entries, 1):
        missing = FIELDS - m.keys()
        unknown = m.keys() - FIELDS - OPTIONAL_FIELDS
        if missing or unknown:
            problems.append(f"mutant {n}: missing {sorted(missing)} unknown {sorted(unknown)}")
        if m.get("find") == m.get("replace"):
            problems.append(f"mutant {n}: the replacement equals the text found")
        m["id"] = n
    if problems:
        raise TableError("\n".join(problems))
    return entries


def tree_files():
    """The checkout's files as git knows them; in an export without git's
    records (a release archive), every file outside the build folders."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=REPO, capture_output=True)
    if listed.returncode == 0:
        return [f for f in listed.stdout.decode().split("\0") if f and (REPO / f).is_file()]
    found = []
    for folder, subfolders, names in os.walk(REPO):
        here = Path(folder).relative_to(REPO)
        subfolders[:] = [d for d in subfolders if not (here == Path(".") and d.startswith("build")) and d != ".git"]
        found += [str(here / n) for n in names if (Path(folder) / n).is_file()]
    return found


def sync_tree(tree):
    """Copies the checkout's files into `tree`, writing only those whose bytes
    differ: each written file is newer than anything built from it, so the
    incremental builds see every change, a mutant left by a killed run
    included."""
    files = set(tree_files())
    written = 0
    for rel in files:
        src, dst = REPO / rel, tree / rel
        data = src.read_bytes()
        if dst.is_file() and dst.read_bytes() == data:
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        dst.write_bytes(data)
        shutil.copymode(src, dst)
        written += 1
    for path in list(tree.rglob("*")):
        if path.is_file() and path.relative_to(tree).as_posix() not in files:
            path.unlink()
    return written


def check_table(entries, tree):
    problems = []
    for m in entries:
        path = tree / m["file"]
        if not path.is_file():
            problems.append(f"mutant {m['id']}: no file {m['file']}")
            continue
        count = path.read_text().count(m["find"])
        if count != 1:
            problems.append(f"mutant {m['id']} ({m['file']}): the text is found {count} times, not once:\n"
                            f"    {m['find']!r}")
    if problems:
        raise TableError("\n".join(problems))


def run(cmd, log, timeout=None):
    with open(log, "w") as out:
        return subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode


def timeout(opts, labels):
    return opts.timeout or LABEL_TIMEOUTS.get(labels, OTHER_TIMEOUT)


def area_of(file):
    return next(prefix for prefix, _ in AREA_LABELS if file.startswith(prefix))


def labels_for(file):
    return dict(AREA_LABELS)[area_of(file)]


class Build:
    def __init__(self, folder, args, tree):
        self.folder, self.args, self.tree = folder, args, tree
        self.suite_limits = {}  # by labels, set from the unmutated runs

    def configure(self):
        stamp = self.folder / "mutation-configure-args.json"
        wanted = json.dumps(COMMON_ARGS + self.args)
        if stamp.is_file() and stamp.read_text() == wanted and (self.folder / "CMakeCache.txt").is_file():
            return
        if self.folder.exists():
            shutil.rmtree(self.folder)
        self.folder.mkdir(parents=True)
        log = self.folder / "mutation-configure.log"
        if run(["cmake", "-S", str(self.tree), "-B", str(self.folder)] + COMMON_ARGS + self.args, log) != 0:
            sys.exit(f"configuring the build failed; see {log}")
        stamp.write_text(wanted)

    def build(self, jobs):
        return run(["cmake", "--build", str(self.folder), "-j", str(jobs)],
                   self.folder / "mutation-build.log") == 0

    def test(self, opts, labels, stop_on_failure):
        """The failing tests of those labelled `labels`, as (name, how)
        pairs; empty when all pass."""
        cmd = ["ctest", "--test-dir", str(self.folder), "-j", str(opts.jobs), "--timeout", str(timeout(opts, labels)),
               "-L", labels]
        if opts.exclude:
            cmd += ["-E", opts.exclude]
        if opts.tests:
            cmd += ["-R", opts.tests]
        if stop_on_failure:
            cmd.append("--stop-on-failure")
        log = self.folder / "mutation-ctest.log"
        # Tests with a timeout of their own (memcheck's) outlast --timeout,
        # so the suite as a whole has a bound too: a mutant that hangs one of
        # them is killed by it.
        began = time.monotonic()
        with open(log, "w") as out:
            suite = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
            try:
                code = suite.wait(timeout=self.suite_limits.get(labels))
            except subprocess.TimeoutExpired:
                code = None
            finally:
                if suite.poll() is None:
                    os.killpg(suite.pid, signal.SIGKILL)
                    suite.wait()
        self.suite_seconds = time.monotonic() - began
        text = log.read_text(errors="replace")
        if code is None:
            return [("suite", f"over {self.suite_limits[labels]:.0f} s")]
        # A test skipped for want of something (dcmjs's packages, which
        # the copy leaves out) neither fails nor kills.
        failed = [f for f in re.findall(r"^\s*\d+ - (\S+) \(([^)]*)\)\s*$", text, re.M) if f[1] != "Skipped"]
        if code != 0 and not failed:
            failed = [("ctest", f"exit {code}")]
        if not re.search(r"tests passed|No tests were found", text) and not failed:
            failed = [("ctest", "no summary")]
        return failed


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--table", type=Path, default=DEFAULT_TABLE)
    p.add_argument("--work", type=Path, default=REPO / "build" / "mutation",
                   help="scratch folder for the copy and its builds (default build/mutation)")
    p.add_argument("-j", "--jobs", type=int, default=8, help="build and test jobs (default 8)")
    p.add_argument("--only", help="run only the mutants whose number, file or fault matches this regex")
    p.add_argument("--tests", help="ctest -R: run only the tests matching this regex")
    p.add_argument("--exclude", help="ctest -E: leave out the tests matching this regex")
    p.add_argument("--timeout", type=int, help="seconds per test; a test past it kills the mutant "
                   f"(default {LABEL_TIMEOUTS['^unit$']} for the unit tests, {OTHER_TIMEOUT} for the others)")
    p.add_argument("--every-killer", action="store_true",
                   help="run the whole suite on every mutant, to list every test that kills it")
    p.add_argument("--check", action="store_true", help="only check that every mutant's text is found once")
    opts = p.parse_args()
    # Stopped from outside, a run writes its mutant back first (a run started
    # in the background ignores SIGINT unless told otherwise).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, signal.default_int_handler)

    try:
        entries = load_table(opts.table)
        tree = opts.work / "tree"
        tree.mkdir(parents=True, exist_ok=True)
        written = sync_tree(tree)
        check_table(entries, tree)
    except TableError as e:
        print(f"the mutation table does not match the code:\n{e}", file=sys.stderr)
        return 2
    print(f"{len(entries)} mutants in {opts.table.relative_to(REPO) if opts.table.is_relative_to(REPO) else opts.table}; "
          f"{written} files copied into {tree}")
    if opts.check:
        return 0
    if opts.only:
        entries = [m for m in entries if re.search(opts.only, f"{m['id']} {m['file']} {m['fault']}")]

    build = Build(opts.work / "release", [], tree)
    started = time.monotonic()
    build.configure()
    if not build.build(opts.jobs):
        sys.exit(f"the unmutated build fails; see {build.folder / 'mutation-build.log'}")
    for labels in dict.fromkeys(labels for m in entries for labels in labels_for(m["file"])):
        failed = build.test(opts, labels, stop_on_failure=False)
        if failed:
            sys.exit(f"the unmutated build fails tests labelled {labels}: {failed}")
        build.suite_limits[labels] = SUITE_LIMIT_FACTOR * build.suite_seconds + timeout(opts, labels)
        print(f"the tests labelled {labels} pass unmutated ({build.suite_seconds:.0f} s)")

    results = []
    for m in entries:
        began = time.monotonic()
        results.append(try_mutant(m, tree, build, opts))
        r = results[-1]
        print(f"#{m['id']:3} {r['fate']:<9} {time.monotonic() - began:4.0f} s {m['file']}: {m['fault']}"
              + (f"  <- {', '.join(r['killers'])}" if r["killers"] else ""), flush=True)

    report(results, time.monotonic() - started, opts)
    (opts.work / "results.json").write_text(json.dumps(results, indent=1))
    return 1 if any(r["fate"] == "SURVIVED" for r in results) else 0


def try_mutant(m, tree, build, opts):
    result = {"id": m["id"], "file": m["file"], "fault": m["fault"], "killers": []}
    if "requires" in m and m["requires"] not in (tree / "CMakeLists.txt").read_text():
        result["fate"] = "not run"
        result["killers"] = [f"needs {m['requires']}"]
        return result
    path = tree / m["file"]
    original = path.read_text()
    try:
        path.write_text(original.replace(m["find"], m["replace"], 1))
        if not build.build(opts.jobs):
            result["fate"] = "stillborn"  # does not compile: no fault a test could see
            return result
        failed = []
        for labels in labels_for(m["file"]):
            failed += build.test(opts, labels, stop_on_failure=not opts.every_killer)
            if failed and not opts.every_killer:
                break
        result["fate"] = "killed" if failed else "equivalent" if "equivalent" in m else "SURVIVED"
        result["killers"] = [f"{name} ({how})" if how != "Failed" else name for name, how in failed]
        return result
    finally:
        path.write_text(original)


def report(results, seconds, opts):
    counted = [r for r in results if r["fate"] in ("killed", "SURVIVED")]
    killed = sum(r["fate"] == "killed" for r in counted)
    print()
    for fate in ("SURVIVED", "equivalent", "stillborn", "not run"):
        for r in (r for r in results if r["fate"] == fate):
            print(f"{fate}: #{r['id']} {r['file']}: {r['fault']}")
    print()
    for area, _ in AREA_LABELS:
        here = [r for r in counted if area_of(r["file"]) == area]
        if here:
            caught = sum(r["fate"] == "killed" for r in here)
            print(f"{area or 'the library (src/)'}: {caught} of {len(here)} killed")
    share = f"{100.0 * killed / len(counted):.1f} %" if counted else "-"
    print(f"score: {killed} of {len(counted)} mutants killed ({share}); "
          f"{len(results) - len(counted)} not counted; {seconds / 60:.1f} min with -j {opts.jobs}")


if __name__ == "__main__":
    sys.exit(main())
