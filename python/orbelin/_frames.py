"""Frames as the library reads them: uint8, C-contiguous, 3 or 4 channels.

A grey frame is widened to BGR, the grey value in all three channels, as a
host converts it. The widened frame is written into a buffer kept per thread
and reused while the frame size stays the same: the library only reads the
pixels during the call and keeps nothing, and a fresh frame-sized array on
every call costs page faults that serialise threads in the kernel.
"""

import threading

import numpy as np

from ._opencv import opencv

_INT32_MAX = np.iinfo(np.int32).max
_GREY_AS_BGR = 3
_FRAME_CHANNELS = (3, 4)

_scratch = threading.local()


# Buffers a thread keeps (a 1920x1080 frame's is 6 MB); a grey frame of a later
# slot gets one of its own.
_KEPT_SLOTS = 8


def _bgr_buffer(height, width, slot):
    if slot >= _KEPT_SLOTS:
        return np.empty((height, width, _GREY_AS_BGR), np.uint8)
    buffers = getattr(_scratch, "bgr", None)
    if buffers is None:
        buffers = _scratch.bgr = []
    buffers.extend([None] * (slot + 1 - len(buffers)))
    buffer = buffers[slot]
    if buffer is None or buffer.shape[:2] != (height, width):
        buffer = buffers[slot] = np.empty((height, width, _GREY_AS_BGR), np.uint8)
    return buffer


def _grey_as_bgr(grey, slot):
    """The grey frame in three channels, in this thread's buffer `slot`. Both
    ways run outside the interpreter lock: OpenCV's conversion, or numpy's
    copies of the grey plane into each channel."""
    out = _bgr_buffer(*grey.shape, slot)
    cv2 = opencv()
    if cv2 is not None:
        cv2.cvtColor(np.ascontiguousarray(grey), cv2.COLOR_GRAY2BGR, dst=out)
    else:
        for channel in range(_GREY_AS_BGR):
            out[:, :, channel] = grey
    return out


def frame_pixels(frame, slot=0):
    """The frame as the library reads it. A C-contiguous BGR or BGRA array is
    passed on as it is; other layouts (slices, flips) are copied. A grey
    frame is widened into this thread's buffer `slot`, which holds it until
    the thread widens another frame there (a call of many frames gives each
    its own slot; past the first few, a buffer of the frame's own)."""
    frame = np.asarray(frame)
    if frame.dtype != np.uint8:
        raise TypeError(f"frame must be uint8, got dtype {frame.dtype}")
    if frame.ndim not in (2, 3) or (frame.ndim == 3 and frame.shape[2] not in _FRAME_CHANNELS):
        raise ValueError(
            f"frame must be HxW grey, HxWx3 BGR or HxWx4 BGRA, got shape {frame.shape}")
    height, width = frame.shape[:2]
    if not (0 < height <= _INT32_MAX and 0 < width <= _INT32_MAX):
        raise ValueError(f"frame must have at least one row and column, got shape {frame.shape}")
    if frame.ndim == 2:
        return _grey_as_bgr(frame, slot)
    return np.ascontiguousarray(frame)
