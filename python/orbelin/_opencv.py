"""OpenCV's Python module when it is installed, for the conversions it does
outside the interpreter lock; the package works without it (see use_opencv)."""

import threading

_lock = threading.Lock()
_enabled = True
_module = None
_imported = False


def use_opencv(enabled=True):
    """Whether the package may use OpenCV's cv2 module when it is installed.

    With cv2 the grey-to-BGR conversion and the tracing of label maps run in
    OpenCV, which releases the interpreter lock while it works, so threads
    convert at once; without it they run in numpy, with the same results.
    Returns the previous setting.
    """
    global _enabled
    with _lock:
        previous, _enabled = _enabled, bool(enabled)
    return previous


def opencv():
    """The cv2 module, or None when it is not installed or not to be used.
    Imported at the first conversion, so that importing the package stays
    cheap for callers who pass BGR frames and outlines."""
    global _module, _imported
    if not _enabled:
        return None
    if not _imported:
        with _lock:
            if not _imported:
                try:
                    import cv2
                except ImportError:
                    cv2 = None
                _module, _imported = cv2, True
    return _module
