"""The C layouts of orbelin.h and the loading of the shared library."""

import ctypes

from ._loading import SharedLibrary

# The library's file names: the versioned one an installed library has,
# then the development link.
_FILE_NAMES = ("liborbelin.so.1", "liborbelin.so")

LIBRARY_VARIABLE = "ORBELIN_LIBRARY"


class SegmentRecord(ctypes.Structure):
    _fields_ = [
        ("label", ctypes.c_int32),
        ("aux", ctypes.c_uint8 * 4),
        ("auxBlock", ctypes.c_uint8 * 24),
        ("pointCount", ctypes.c_int32),
    ]


class OutlinePoint(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32)]


class GatePlacement(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("score", ctypes.c_float)]


# The header checks these sizes at compile time; a mismatch here would make
# every call read the records at the wrong offsets.
assert ctypes.sizeof(SegmentRecord) == 36
assert ctypes.sizeof(OutlinePoint) == 8
assert ctypes.sizeof(GatePlacement) == 12

# What OrbelinPostProcess and the companion's OrbelinAssess both take first.
CALL_ARGUMENTS = [
    ctypes.c_void_p,  # pixels
    ctypes.c_uint32,  # channels
    ctypes.c_int32,  # width
    ctypes.c_int32,  # height
    ctypes.c_double,  # pixelSpacing
    ctypes.c_int32,  # recordCount
    ctypes.POINTER(SegmentRecord),
    ctypes.c_void_p,  # points: OutlinePoint[], numpy's buffer
]


def _declare(library):
    function = library.OrbelinPostProcess
    function.restype = ctypes.c_bool
    function.argtypes = CALL_ARGUMENTS + [ctypes.POINTER(GatePlacement)]
    return library


_library = SharedLibrary("orbelin library", _FILE_NAMES, LIBRARY_VARIABLE, "LIBRARY", _declare)


def load_library():
    """Return the loaded orbelin library (a ctypes.CDLL), loading it once.

    The path in the environment variable ORBELIN_LIBRARY is used when set;
    otherwise liborbelin.so.1 (or liborbelin.so) in this package's folder, as
    a wheel carries it; otherwise the library cmake --install put beside the
    installed package; otherwise the dynamic loader's search. OSError names
    every place looked at.

    The library is loaded as a ctypes.CDLL, whose calls release the GIL for
    their whole length: the library holds no Python object and keeps no
    state, so calls from several threads run at once. post_process calls the
    assessment companion (load_assess_library), which runs this library's
    code within it; this library is for hosts that call OrbelinPostProcess
    themselves.
    """
    return _library.load()
