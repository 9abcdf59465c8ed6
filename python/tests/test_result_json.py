"""result_json writes orbelin-gate's object: its members, and its numbers as
the tool writes them (C++'s shortest std::to_chars, millimetres to 0.01)."""

import json

import numpy as np
import pytest

import orbelin
from orbelin._json import _fixed, _shortest

SHORTEST = [
    # (value, the tool's text)
    (np.float32(0.8653151988983154), "0.8653152"),
    (np.float32(0.0), "0"),
    (np.float32(1.0), "1"),
    (np.float32(1e-4), "1e-04"),            # scientific where it is shorter
    (np.float32(0.00012), "0.00012"),       # fixed on a tie
    (np.float32(123456789.0), "123456792"),  # a whole number is written exactly
    (0.031, "0.031"),
    (100.0, "100"),
    (1e16, "1e+16"),
    (-2.5e-7, "-2.5e-07"),
    (float("nan"), "null"),
    (float("-inf"), "null"),
]


@pytest.mark.parametrize("value, text", SHORTEST, ids=[t for _, t in SHORTEST])
def test_numbers_as_the_tool_writes_them(value, text):
    assert _shortest(value) == text


@pytest.mark.parametrize("value, text", [(105.39999999999999, "105.4"), (100.0, "100"), (0.125, "0.12"),
                                         (-0.001, "0"), (74.085, "74.08"), (7.0e-3, "0.01")])
def test_millimetres_to_a_hundredth(value, text):
    assert _fixed(value, 2) == text


def test_members_in_the_tools_order():
    placed = orbelin.Result(True, True, 340, 236, 0.8653152, (105.4, 73.16), 0.031)
    assert orbelin.result_json(placed, frame="a\b\"b.png", structures="s.json") == (
        '{"schema":1,"frame":"a\\u0008\\"b.png","structures":"s.json","accepted":true,"placed":true,'
        '"x":340,"y":236,"score":0.8653152,"pixel_spacing_cm":0.031,"pixel_spacing_source":"option",'
        '"physical_x_mm":105.4,"physical_y_mm":73.16}')
    # A position written by a call that then failed is "placed" as the tool
    # counts it: a position was written.
    failed = orbelin.Result(False, False, 2, -1, None, None, 0.05)
    assert json.loads(orbelin.result_json(failed, frame=3, time_ms=62.5)) == {
        "schema": 1, "frame": 3, "time_ms": 62.5, "accepted": False, "placed": True, "x": 2, "y": -1,
        "score": None, "pixel_spacing_cm": 0.05, "pixel_spacing_source": "option", "physical_x_mm": 1, "physical_y_mm": -0.5}
    refused = orbelin.Result(False, False, None, None, None, None, 0.05)
    assert '"x":null,"y":null,"score":null,"pixel_spacing_cm":0.05,"pixel_spacing_source":"option","physical_x_mm":null,"physical_y_mm":null' \
        in orbelin.result_json(refused)
