#!/usr/bin/python3
"""Mutation testing of the library: single plausible faults put into src/ one
at a time, each built and put through the test suite, which should fail.

The working checkout is never touched. The files git knows of (tracked, and
untracked ones not ignored) are copied into a scratch tree under
build/mutation/, builds are configured there once and rebuilt incrementally;
each mutant is written into the copy, built, tested and written back. A
second run copies only the files that changed since the first.

A mutant marked `equivalent` (with the reason) changes no result the
library promises: it is run, and counts only if a test kills it anyway.

A mutant marked `build = "scalar"` lies in a fallback that an AVX2 processor
skips: it is built and tested with the vector paths compiled out
(ORBELIN_VECTOR_PATHS=OFF where the tree has that option). One marked
`build = "noavx2"` lies in a path that runs only on an x86-64 processor
without AVX2 (the 16-byte scans): its build answers "no" wherever the
processor is asked for AVX2.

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
# Suites that cannot see a fault of the library the others miss, at many
# times their cost: the Python package and the tool run the same call, the
# install and set-up checks test packaging, the README commands' check runs
# the tools (and lists the tree through git, which knows nothing of the copy
# under build/).
DEFAULT_EXCLUDE = r"^(python\.|gate\.|install\.|scripts\.|docs\.)"
# Compiled in, but told the processor has no AVX2: the fallbacks run. A
# header included first, as a macro with parentheses would not pass the
# build tool's shell.
NO_AVX2_HEADER = "// Every question for a processor feature is answered no.\n#define __builtin_cpu_supports(feature) 0\n"
COMMON_ARGS = ["-DCMAKE_BUILD_TYPE=Release", "-DORBELIN_BUILD_TESTS=ON", "-DORBELIN_BUILD_TOOLS=OFF",
               "-DORBELIN_BUILD_BENCHMARKS=OFF"]
# A mutant's suite may take this many times the unmutated suite's time
# (plus one test's timeout) before it counts as hanging.
SUITE_LIMIT_FACTOR = 3
FIELDS = {"file", "find", "replace", "fault"}
OPTIONAL_FIELDS = {"build", "requires", "equivalent"}
BUILDS = ("release", "scalar", "noavx2")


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
        if m.get("build", "release") not in BUILDS:
            problems.append(f"mutant {n}: build must be one of {BUILDS}")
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


class Build:
    def __init__(self, name, folder, args, tree):
        self.name, self.folder, self.args, self.tree = name, folder, args, tree
        self.suite_limit = None  # set from the unmutated run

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
            sys.exit(f"configuring the {self.name} build failed; see {log}")
        stamp.write_text(wanted)

    def build(self, jobs):
        return run(["cmake", "--build", str(self.folder), "-j", str(jobs)],
                   self.folder / "mutation-build.log") == 0

    def test(self, opts, stop_on_failure):
        """The failing tests, as (name, how) pairs; empty when all pass."""
        cmd = ["ctest", "--test-dir", str(self.folder), "-j", str(opts.jobs), "--timeout", str(opts.timeout),
               "-E", opts.exclude]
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
                code = suite.wait(timeout=self.suite_limit)
            except subprocess.TimeoutExpired:
                code = None
            finally:
                if suite.poll() is None:
                    os.killpg(suite.pid, signal.SIGKILL)
                    suite.wait()
        self.suite_seconds = time.monotonic() - began
        text = log.read_text(errors="replace")
        if code is None:
            return [("suite", f"over {self.suite_limit:.0f} s")]
        failed = re.findall(r"^\s*\d+ - (\S+) \(([^)]*)\)\s*$", text, re.M)
        if code != 0 and not failed:
            failed = [("ctest", f"exit {code}")]
        if not re.search(r"tests passed|No tests were found", text) and not failed:
            failed = [("ctest", "no summary")]
        return failed


def no_avx2_args(work):
    header = work / "no_avx2.h"
    if not header.is_file() or header.read_text() != NO_AVX2_HEADER:
        header.write_text(NO_AVX2_HEADER)
    return [f"-DCMAKE_CXX_FLAGS=-include {header}"]


def scalar_args(tree, work):
    if "ORBELIN_VECTOR_PATHS" in (tree / "CMakeLists.txt").read_text():
        return ["-DORBELIN_VECTOR_PATHS=OFF"]
    print("note: this tree has no ORBELIN_VECTOR_PATHS option; the scalar build is told the processor "
          "has no AVX2 instead (the 16-byte SSE2 scans stay in)")
    return no_avx2_args(work)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--table", type=Path, default=DEFAULT_TABLE)
    p.add_argument("--work", type=Path, default=REPO / "build" / "mutation",
                   help="scratch folder for the copy and its builds (default build/mutation)")
    p.add_argument("-j", "--jobs", type=int, default=8, help="build and test jobs (default 8)")
    p.add_argument("--only", help="run only the mutants whose number, file or fault matches this regex")
    p.add_argument("--tests", help="ctest -R: run only the tests matching this regex")
    p.add_argument("--exclude", default=DEFAULT_EXCLUDE, help=f"ctest -E (default {DEFAULT_EXCLUDE})")
    p.add_argument("--timeout", type=int, default=20, help="seconds per test; a test past it kills the mutant")
    p.add_argument("--scalar-cmake-args", help="CMake arguments of the build without vector paths "
                   "(default -DORBELIN_VECTOR_PATHS=OFF where the tree has the option)")
    p.add_argument("--noavx2-cmake-args", help="CMake arguments of the build that finds no AVX2 "
                   "(default: a header included first that answers no to every feature question)")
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

    args = {"release": [],
            "scalar": opts.scalar_cmake_args.split() if opts.scalar_cmake_args else scalar_args(tree, opts.work),
            "noavx2": opts.noavx2_cmake_args.split() if opts.noavx2_cmake_args else no_avx2_args(opts.work)}
    builds = {}
    for name in sorted({m.get("build", "release") for m in entries}, key=BUILDS.index):
        # Builds of the same arguments are one.
        same = next((b for b in builds.values() if b.args == args[name]), None)
        builds[name] = same or Build(name, opts.work / name, args[name], tree)

    started = time.monotonic()
    for b in dict.fromkeys(builds.values()):
        b.configure()
        if not b.build(opts.jobs):
            sys.exit(f"the unmutated {b.name} build fails; see {b.folder / 'mutation-build.log'}")
        failed = b.test(opts, stop_on_failure=False)
        if failed:
            sys.exit(f"the unmutated {b.name} build fails tests: {failed}")
        b.suite_limit = SUITE_LIMIT_FACTOR * b.suite_seconds + opts.timeout
        print(f"{b.name} build ({' '.join(b.args) or 'default'}) passes unmutated")

    results = []
    for m in entries:
        began = time.monotonic()
        results.append(try_mutant(m, tree, builds, opts))
        r = results[-1]
        print(f"#{m['id']:3} {r['fate']:<9} {time.monotonic() - began:4.0f} s {m['file']}: {m['fault']}"
              + (f"  <- {', '.join(r['killers'])}" if r["killers"] else ""), flush=True)

    report(results, time.monotonic() - started, opts)
    (opts.work / "results.json").write_text(json.dumps(results, indent=1))
    return 1 if any(r["fate"] == "SURVIVED" for r in results) else 0


def try_mutant(m, tree, builds, opts):
    result = {"id": m["id"], "file": m["file"], "fault": m["fault"], "build": m.get("build", "release"),
              "killers": []}
    if "requires" in m and m["requires"] not in (tree / "CMakeLists.txt").read_text():
        result["fate"] = "not run"
        result["killers"] = [f"needs {m['requires']}"]
        return result
    path = tree / m["file"]
    original = path.read_text()
    build = builds[result["build"]]
    try:
        path.write_text(original.replace(m["find"], m["replace"], 1))
        if not build.build(opts.jobs):
            result["fate"] = "stillborn"  # does not compile: no fault a test could see
            return result
        failed = build.test(opts, stop_on_failure=not opts.every_killer)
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
            print(f"{fate}: #{r['id']} [{r['build']}] {r['file']}: {r['fault']}")
    share = f"{100.0 * killed / len(counted):.1f} %" if counted else "-"
    print(f"\nscore: {killed} of {len(counted)} mutants killed ({share}); "
          f"{len(results) - len(counted)} not counted; {seconds / 60:.1f} min with -j {opts.jobs}")


if __name__ == "__main__":
    sys.exit(main())
