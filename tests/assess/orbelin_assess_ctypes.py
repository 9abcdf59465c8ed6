"""The C interface of liborbelin_assess read through ctypes: the layout of
orbelin_assess.h, field by field, and a call from arrays."""
import ctypes

import numpy as np

MAX_LABELS = 32
MAX_WARNINGS = 16
CODE_SIZE = 32
TEXT_SIZE = 256
NAME_SIZE = 64
UNKNOWN = -1


class SegmentRecord(ctypes.Structure):
    _fields_ = [("label", ctypes.c_int32), ("aux", ctypes.c_uint8 * 4), ("auxBlock", ctypes.c_uint8 * 24),
                ("pointCount", ctypes.c_int32)]


class Options(ctypes.Structure):
    _fields_ = [("hasRegion", ctypes.c_int32), ("regionX0", ctypes.c_int32), ("regionY0", ctypes.c_int32),
                ("regionX1", ctypes.c_int32), ("regionY1", ctypes.c_int32),
                ("hasReferencePixel", ctypes.c_int32), ("referenceX", ctypes.c_double),
                ("referenceY", ctypes.c_double), ("gateLengthMm", ctypes.c_double),
                ("maxAngleDeg", ctypes.c_double), ("labelCount", ctypes.c_int32),
                ("labels", ctypes.c_int32 * MAX_LABELS), ("labelsNotIds", ctypes.c_int32)]


class Number(ctypes.Structure):
    _fields_ = [("value", ctypes.c_double), ("known", ctypes.c_int32), ("reserved", ctypes.c_int32)]

    def get(self):
        return self.value if self.known else None


class Warning(ctypes.Structure):
    _fields_ = [("code", ctypes.c_char * CODE_SIZE), ("message", ctypes.c_char * TEXT_SIZE)]


class Result(ctypes.Structure):
    _fields_ = [("served", ctypes.c_int32), ("placed", ctypes.c_int32), ("scored", ctypes.c_int32),
                ("x", ctypes.c_int32), ("y", ctypes.c_int32), ("score", ctypes.c_float),
                ("outcome", ctypes.c_char * 16), ("reason", ctypes.c_char * TEXT_SIZE),
                ("method", ctypes.c_char * 8), ("way", ctypes.c_char * NAME_SIZE),
                ("route", ctypes.c_char * NAME_SIZE),
                ("inFrame", ctypes.c_int32), ("inSector", ctypes.c_int32),
                ("sectorSource", ctypes.c_char * NAME_SIZE), ("apexX", Number), ("apexY", Number),
                ("apexReferenceOffsetPx", Number), ("depthCm", Number), ("beamFlowAngleDeg", Number),
                ("flowFrom", ctypes.c_char * TEXT_SIZE), ("inOutflowTract", ctypes.c_int32),
                ("outflowTractMarginMm", Number), ("gateLengthMm", ctypes.c_double),
                ("warningCount", ctypes.c_int32), ("warnings", Warning * MAX_WARNINGS)]


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.OrbelinAssess.restype = ctypes.c_bool
        self.lib.OrbelinAssess.argtypes = [
            ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int32, ctypes.c_int32, ctypes.c_double, ctypes.c_int32,
            ctypes.POINTER(SegmentRecord), ctypes.c_void_p, ctypes.POINTER(Options), ctypes.POINTER(Result)]
        self.lib.OrbelinAssessDefaults.restype = None
        self.lib.OrbelinAssessDefaults.argtypes = [ctypes.POINTER(Options)]
        self.lib.OrbelinAssessJson.restype = ctypes.c_size_t
        self.lib.OrbelinAssessJson.argtypes = [ctypes.POINTER(Result), ctypes.c_char_p, ctypes.c_size_t]

    def defaults(self):
        options = Options()
        self.lib.OrbelinAssessDefaults(ctypes.byref(options))
        return options

    def assess(self, frame, spacing, structures, options=None):
        """frame: HxWxC uint8 array; structures: [(label, [[x, y], ...]), ...]."""
        frame = np.ascontiguousarray(frame)
        height, width = frame.shape[:2]
        channels = 1 if frame.ndim == 2 else frame.shape[2]
        records = (SegmentRecord * max(1, len(structures)))()
        points = []
        for i, (label, outline) in enumerate(structures):
            records[i].label = label
            records[i].pointCount = len(outline)
            points.extend(outline)
        points = np.ascontiguousarray(np.array(points, np.int32).reshape(-1, 2))
        result = Result()
        ok = self.lib.OrbelinAssess(frame.ctypes.data, channels, width, height, spacing, len(structures),
                                    records, points.ctypes.data if len(points) else None,
                                    ctypes.byref(options) if options is not None else None,
                                    ctypes.byref(result))
        return ok, result

    def json(self, result):
        size = self.lib.OrbelinAssessJson(ctypes.byref(result), None, 0)
        buffer = ctypes.create_string_buffer(size + 1)
        assert self.lib.OrbelinAssessJson(ctypes.byref(result), buffer, size + 1) == size
        return buffer.value.decode()
