"""The manual page the build makes from orbelin-gate's --help: it renders
without a warning, has the usual sections, and carries the whole help."""
import os
import pathlib
import re
import subprocess

GATE = os.environ.get("ORBELIN_GATE", "build/release/tools/orbelin-gate")
PAGE = pathlib.Path(GATE).with_name("orbelin-gate.1")
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "ARGUMENTS", "OPTIONS", "EXIT STATUS"]


def _help():
    return subprocess.run([GATE, "--help"], capture_output=True, text=True, check=True).stdout


def _rendered():
    # Plain ASCII: no bold or underline by overstriking or escape sequences.
    page = subprocess.run(["groff", "-man", "-Tascii", "-ww", "-P-cbou", str(PAGE)],
                          capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    assert page.returncode == 0 and page.stderr == "", page.stderr
    return page.stdout


def test_renders_without_warnings_with_the_usual_sections():
    headings = [line for line in _rendered().splitlines() if re.match(r"^[A-Z][A-Z ]+$", line)]
    assert headings == SECTIONS
    assert re.match(r'\.TH ORBELIN-GATE 1 "" "orbelin-gate \d+\.\d+\.\d+" ', PAGE.read_text())


def test_carries_every_word_of_the_help_in_order_and_every_option_as_an_item():
    words = _rendered().split()
    # The page's section titles stand for "usage:" and the help's "title:" lines.
    text = re.sub(r"^usage: |^[a-z ]+:$", "", _help(), flags=re.M)
    at = 0
    for word in text.split():
        assert word in words[at:], f"the manual page lacks {word!r} where the help has it"
        at = words.index(word, at) + 1
    options = re.findall(r"^(--[a-z-]+)", _help(), re.M)
    items = re.findall(r"^\.TP\n\\fB(\S+?)\\fR", PAGE.read_text(), re.M)
    assert [item.replace("\\-", "-") for item in items if item.startswith("\\-")] == options
