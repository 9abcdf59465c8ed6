"""The C layouts of orbelin_assess.h, the loading of liborbelin_assess (the
assessment companion) and its calls: the one ctypes reading of that header,
which the package and the companion's own tests use."""

import ctypes

from ._loading import SharedLibrary
from ._native import CALL_ARGUMENTS, LIBRARY_VARIABLE

_FILE_NAMES = ("liborbelin_assess.so.1", "liborbelin_assess.so")

ASSESS_LIBRARY_VARIABLE = "ORBELIN_ASSESS_LIBRARY"

# The header's sizes (ORBELIN_ASSESS_...).
UNKNOWN = -1
MAX_LABELS = 32
MAX_WARNINGS = 16
CODE_SIZE = 32
TEXT_SIZE = 256
NAME_SIZE = 64


class AssessSector(ctypes.Structure):
    """An imaging sector: apex, edge directions (downwards) and radius, in pixels."""
    _fields_ = [
        ("apexX", ctypes.c_double),
        ("apexY", ctypes.c_double),
        ("leftX", ctypes.c_double),
        ("leftY", ctypes.c_double),
        ("rightX", ctypes.c_double),
        ("rightY", ctypes.c_double),
        ("radius", ctypes.c_double),
    ]


class AssessOptions(ctypes.Structure):
    _fields_ = [
        ("hasRegion", ctypes.c_int32),
        ("regionX0", ctypes.c_int32),
        ("regionY0", ctypes.c_int32),
        ("regionX1", ctypes.c_int32),
        ("regionY1", ctypes.c_int32),
        ("hasReferencePixel", ctypes.c_int32),
        ("referenceX", ctypes.c_double),
        ("referenceY", ctypes.c_double),
        ("gateLengthMm", ctypes.c_double),
        ("maxAngleDeg", ctypes.c_double),
        ("labelCount", ctypes.c_int32),
        ("labels", ctypes.c_int32 * MAX_LABELS),
        ("labelsNotIds", ctypes.c_int32),
        ("hasSector", ctypes.c_int32),
        ("sector", AssessSector),
    ]


class AssessNumber(ctypes.Structure):
    _fields_ = [("value", ctypes.c_double), ("known", ctypes.c_int32), ("reserved", ctypes.c_int32)]

    def get(self):
        return self.value if self.known else None


class AssessWarning(ctypes.Structure):
    _fields_ = [("code", ctypes.c_char * CODE_SIZE), ("message", ctypes.c_char * TEXT_SIZE)]


class AssessResult(ctypes.Structure):
    _fields_ = [
        ("served", ctypes.c_int32),
        ("placed", ctypes.c_int32),
        ("scored", ctypes.c_int32),
        ("x", ctypes.c_int32),
        ("y", ctypes.c_int32),
        ("score", ctypes.c_float),
        ("outcome", ctypes.c_char * 16),
        ("reason", ctypes.c_char * TEXT_SIZE),
        ("method", ctypes.c_char * 8),
        ("way", ctypes.c_char * NAME_SIZE),
        ("route", ctypes.c_char * NAME_SIZE),
        ("inFrame", ctypes.c_int32),
        ("inSector", ctypes.c_int32),
        ("sectorSource", ctypes.c_char * NAME_SIZE),
        ("apexX", AssessNumber),
        ("apexY", AssessNumber),
        ("apexReferenceOffsetPx", AssessNumber),
        ("depthCm", AssessNumber),
        ("beamFlowAngleDeg", AssessNumber),
        ("flowFrom", ctypes.c_char * TEXT_SIZE),
        ("inOutflowTract", ctypes.c_int32),
        ("outflowTractMarginMm", AssessNumber),
        ("gateLengthMm", ctypes.c_double),
        ("valveDistanceMm", AssessNumber),
        ("valveFrom", ctypes.c_char * NAME_SIZE),
        ("warningCount", ctypes.c_int32),
        ("warnings", AssessWarning * MAX_WARNINGS),
        ("hasSector", ctypes.c_int32),
        ("sectorHeld", ctypes.c_int32),
        ("sector", AssessSector),
    ]


class AssessCall(ctypes.Structure):
    """One call's arguments, for OrbelinAssessMany."""
    _fields_ = [
        ("pixels", ctypes.c_void_p),
        ("channels", ctypes.c_uint32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("pixelSpacing", ctypes.c_double),
        ("recordCount", ctypes.c_int32),
        ("records", ctypes.c_void_p),
        ("points", ctypes.c_void_p),
        ("options", ctypes.POINTER(AssessOptions)),
    ]


# The sizes the header gives these structs on this platform; a field missed
# here would move every field after it.
assert ctypes.sizeof(AssessSector) == 56
assert ctypes.sizeof(AssessOptions) == 256
assert AssessOptions.sector.offset == 200
assert ctypes.sizeof(AssessNumber) == 16
assert ctypes.sizeof(AssessWarning) == 288
assert ctypes.sizeof(AssessResult) == 5632
assert AssessResult.warnings.offset == 956
assert AssessResult.sector.offset == 5576
assert ctypes.sizeof(AssessCall) == 64

# The companion's JSON of one result fits here with room to spare (sixteen
# warnings of 288 characters at most, and the rest); a longer one is rendered
# again into a buffer of its size.
_JSON_BUFFER = 16384


def _declare(library):
    assess = library.OrbelinAssess
    assess.restype = ctypes.c_bool
    assess.argtypes = CALL_ARGUMENTS + [ctypes.POINTER(AssessOptions), ctypes.POINTER(AssessResult)]
    library.OrbelinAssessDefaults.restype = None
    library.OrbelinAssessDefaults.argtypes = [ctypes.POINTER(AssessOptions)]
    library.OrbelinAssessJson.restype = ctypes.c_size_t
    library.OrbelinAssessJson.argtypes = [ctypes.POINTER(AssessResult), ctypes.c_char_p, ctypes.c_size_t]
    library.OrbelinAssessMany.restype = ctypes.c_bool
    library.OrbelinAssessMany.argtypes = [ctypes.c_int32, ctypes.POINTER(AssessCall), ctypes.POINTER(AssessResult),
                                          ctypes.POINTER(ctypes.c_int32), ctypes.c_void_p, ctypes.c_size_t,
                                          ctypes.POINTER(ctypes.c_size_t)]
    return library


_library = SharedLibrary("orbelin assessment library", _FILE_NAMES, ASSESS_LIBRARY_VARIABLE,
                         "ASSESS_LIBRARY", _declare, beside_variable=LIBRARY_VARIABLE)


def load_assess_library():
    """Return the loaded assessment companion, liborbelin_assess (a
    ctypes.CDLL), loading it once: from the path in ORBELIN_ASSESS_LIBRARY
    when set; else, when ORBELIN_LIBRARY is set, from that library's folder;
    else by the same rules as load_library. Its calls release the GIL."""
    return _library.load()


def default_options():
    """The companion's defaults: no DICOM region, a 4 mm gate, 20 degrees."""
    options = AssessOptions()
    load_assess_library().OrbelinAssessDefaults(ctypes.byref(options))
    return options


def assessment_json(result):
    """The companion's JSON object of `result` (an AssessResult), as text."""
    render = load_assess_library().OrbelinAssessJson
    buffer = ctypes.create_string_buffer(_JSON_BUFFER)
    size = render(ctypes.byref(result), buffer, _JSON_BUFFER)
    if size >= _JSON_BUFFER:
        buffer = ctypes.create_string_buffer(size + 1)
        size = render(ctypes.byref(result), buffer, size + 1)
    if size == 0:
        raise MemoryError("the assessment companion could not render its result")
    return buffer.raw[:size].decode("ascii")


def assess_many(calls, holds):
    """OrbelinAssessMany over `calls` (a ctypes array of AssessCall whose
    buffers `holds` keeps alive): [(returned, AssessResult, JSON text or
    None when rendering ran out of memory)], in order. One foreign call, so
    the GIL is released once for all of them."""
    count = len(calls)
    results = (AssessResult * count)()
    returned = (ctypes.c_int32 * count)()
    lengths = (ctypes.c_size_t * count)()
    texts = bytearray(count * _JSON_BUFFER)
    buffer = (ctypes.c_char * len(texts)).from_buffer(texts) if count else None
    if not load_assess_library().OrbelinAssessMany(count, calls, results, returned, buffer, _JSON_BUFFER,
                                                   lengths):
        raise ValueError("the assessment companion refused the calls' layout")
    del holds, buffer
    answers = []
    for i in range(count):
        size = lengths[i]
        if size == 0:
            text = None
        elif size < _JSON_BUFFER:
            text = texts[i * _JSON_BUFFER:i * _JSON_BUFFER + size].decode("ascii")
        else:
            text = assessment_json(results[i])
        answers.append((bool(returned[i]), results[i], text))
    return answers
