"""A result as orbelin-gate's JSON object: the same members in the same order,
numbers written as the tool writes them, so that the lines of a Python run and
of the tool's run compare as text."""

import math

import numpy as np

from ._assessment import json_members

# The version of the objects' layout, which every object carries.
SCHEMA = 1
# Positions in millimetres to a hundredth: far finer than an ultrasound
# pixel (a few tenths of a millimetre); more digits would be rounding noise.
MILLIMETRE_DECIMALS = 2
_MILLIMETRES_PER_CENTIMETRE = 10.0
_ESCAPES = {'"': '\\"', "\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t"}
_CONTROL = 0x20
# The members of the assessment's JSON that orbelin-gate's lines carry, in
# their order there.
_ASSESSED = ("outcome", "reason", "method", "way", "route", "checks", "warnings")


def physical_millimetres(pixels, centimetres_per_pixel):
    """A position in pixels as millimetres, rounded to a hundredth, computed
    as the tool computes it."""
    return round(pixels * centimetres_per_pixel * _MILLIMETRES_PER_CENTIMETRE, MILLIMETRE_DECIMALS)


def shortest_float32(value):
    """The shortest decimal that reads back as the same float32, as a float."""
    return float(str(np.float32(value)))


def _escaped(c):
    """Control characters (C0, DEL, C1) and lone surrogates (a file name's
    stray bytes as os.fsdecode gives them) as \\u escapes, as the tool writes them."""
    code = ord(c)
    return f"\\u{code:04x}" if code < _CONTROL or 0x7F <= code <= 0x9F or 0xD800 <= code <= 0xDFFF else c


def _string(text):
    return '"' + "".join(_ESCAPES.get(c) or _escaped(c) for c in text) + '"'


def _shortest(value):
    """The shortest text that reads back as the same value (value a float or
    an np.float32), fixed or scientific, whichever is shorter, fixed on a tie:
    C++'s std::to_chars without a format, as the tool writes numbers."""
    if not math.isfinite(value):
        return "null"  # JSON has no such number, and a number is never written as a string
    mantissa, exponent = np.format_float_scientific(value, unique=True, trim="-", exp_digits=2).split("e")
    sign = "-" if mantissa.startswith("-") else ""
    digits = mantissa.lstrip("-").replace(".", "")
    power = int(exponent)
    scientific = (sign + digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
                  + ("e-" if power < 0 else "e+") + f"{abs(power):02d}")
    if power < 0:
        fixed = "0." + "0" * (-power - 1) + digits
    elif len(digits) <= power + 1:
        # A whole number: of the texts as short, the one nearest the value,
        # which is its exact integer.
        fixed = str(abs(int(value)))
    else:
        fixed = digits[:power + 1] + "." + digits[power + 1:]
    fixed = sign + fixed
    return fixed if len(fixed) <= len(scientific) else scientific


def _fixed(value, decimals):
    """value rounded to `decimals` places, without trailing zeros."""
    if not math.isfinite(value):
        return _shortest(value)
    text = f"{value:.{decimals}f}"
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def _value(value):
    if value is None:
        return "null"
    if isinstance(value, (bool, np.bool_)):
        return "true" if value else "false"
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        return _shortest(value)
    if isinstance(value, str):
        return _string(value)
    raise TypeError(f"cannot write {value!r} as a JSON value")


def _object(members):
    return "{" + ",".join(f"{_string(key)}:{text}" for key, text in members) + "}"


def result_json(result, pixel_spacing_source="option", **leading):
    """One line of JSON for a Result, as orbelin-gate prints a frame's result.

    The object starts with "schema", then the `leading` members in the order
    given (what names the frame: frame= and structures= for a pair of files
    as --batch prints them; frame=, time_ms= and structures= for a loop's
    frame as --cine does), then the result: accepted, placed (a position was
    written), x, y, score (float32 written shortest), pixel_spacing_cm,
    pixel_spacing_source (where the caller took the pixel size from, named as
    the tool names its sources: "option" for one given outright, as the
    tool's --pixel-spacing, "structures" for a structures file's,
    "ultrasound region", "pixel spacing" or "imager pixel spacing" for a
    DICOM file's), and physical_x_mm and physical_y_mm (millimetres to a
    hundredth), then the assessment's outcome, reason, method, way, route,
    "checks" object and "warnings" array, in the companion's own text. A
    Result made by hand, without an assessment, has none of these.
    """
    written = result.x is not None
    spacing = result.pixel_spacing_cm
    members = [("schema", str(SCHEMA))]
    members += [(key, _value(value)) for key, value in leading.items()]
    members += [
        ("accepted", _value(result.accepted)),
        ("placed", _value(written)),
        ("x", _value(result.x)),
        ("y", _value(result.y)),
        ("score", "null" if result.score is None else _shortest(np.float32(result.score))),
        ("pixel_spacing_cm", _value(spacing)),
        ("pixel_spacing_source", _value(pixel_spacing_source)),
        ("physical_x_mm", _millimetres(result.x, spacing)),
        ("physical_y_mm", _millimetres(result.y, spacing)),
    ]
    if result.assessment_json is not None:
        assessed = json_members(result.assessment_json)
        members += [(key, assessed[key][1]) for key in _ASSESSED]
    return _object(members)


def _millimetres(pixels, spacing):
    if pixels is None or spacing is None:
        return "null"
    return _fixed(pixels * spacing * _MILLIMETRES_PER_CENTIMETRE, MILLIMETRE_DECIMALS)
