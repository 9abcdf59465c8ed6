"""The C layouts of orbelin.h and the loading of the shared library."""

import ctypes
import os
import pathlib
import threading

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

_lock = threading.Lock()
_loaded = None


def _installed_library(here):
    """Where cmake --install put the library, recorded beside the package."""
    try:
        from ._installed import LIBRARY
    except ImportError:
        return None
    return str((here / LIBRARY).resolve())


def _candidates():
    """The places to load the library from, in order, each as (path, found):
    a place not found is not tried but is named when nothing loads."""
    configured = os.environ.get(LIBRARY_VARIABLE)
    if configured:
        return [(configured, True)]
    here = pathlib.Path(__file__).resolve().parent
    places = [(str(here / name), (here / name).exists()) for name in _FILE_NAMES]
    installed = _installed_library(here)
    if installed:
        places.append((installed, pathlib.Path(installed).exists()))
    # Last, the dynamic loader's own search (LD_LIBRARY_PATH, the system
    # directories and their ldconfig cache).
    return places + [(name, True) for name in _FILE_NAMES]


def _declare(library):
    function = library.OrbelinPostProcess
    function.restype = ctypes.c_bool
    function.argtypes = [
        ctypes.c_void_p,  # pixels
        ctypes.c_uint32,  # channels
        ctypes.c_int32,  # width
        ctypes.c_int32,  # height
        ctypes.c_double,  # pixelSpacing
        ctypes.c_int32,  # recordCount
        ctypes.POINTER(SegmentRecord),
        ctypes.c_void_p,  # points: OutlinePoint[], numpy's buffer
        ctypes.POINTER(GatePlacement),
    ]
    return library


def load_library():
    """Return the loaded orbelin library (a ctypes.CDLL), loading it once.

    The path in the environment variable ORBELIN_LIBRARY is used when set;
    otherwise liborbelin.so.1 (or liborbelin.so) in this package's folder, as
    a wheel carries it; otherwise the library cmake --install put beside the
    installed package; otherwise the dynamic loader's search. OSError names
    every place looked at.

    The library is loaded as a ctypes.CDLL, whose calls release the GIL for
    their whole length: the library holds no Python object and keeps no
    state, so calls from several threads run at once.
    """
    global _loaded
    if _loaded is not None:
        return _loaded
    with _lock:
        if _loaded is None:
            tried = []
            for candidate, found in _candidates():
                if not found:
                    tried.append(f"{candidate}: no such file")
                    continue
                try:
                    _loaded = _declare(ctypes.CDLL(candidate))
                    break
                except OSError as error:
                    tried.append(f"{candidate}: {error}")
            else:
                raise OSError(
                    "cannot load the orbelin library; set "
                    f"{LIBRARY_VARIABLE} to the path of liborbelin.so.1. Tried:\n  "
                    + "\n  ".join(tried)
                )
        return _loaded
