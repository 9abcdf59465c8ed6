"""Finding and loading one of orbelin's shared libraries, by the same rules
for the library and its assessment companion."""

import ctypes
import os
import pathlib
import threading


class SharedLibrary:
    """A library loaded once, at its first use, from the first of these
    places that loads:

    - the path in the environment variable `variable`, when set (only it);
    - else, when `beside_variable` names a set variable, the folder of the
      library that variable points at (only it), so that a companion comes
      from the same build as the library chosen;
    - else the package's folder, as a wheel carries it;
    - else where cmake --install put it, as recorded in the package's
      _installed module under the name `installed_as`;
    - else the dynamic loader's search (LD_LIBRARY_PATH, the system folders).

    `file_names` are tried in order in each folder: the versioned name an
    installed library has, then the development link. `declare` sets the
    argument and result types on the loaded ctypes.CDLL and returns it.
    """

    def __init__(self, what, file_names, variable, installed_as, declare, beside_variable=None):
        self._what = what
        self._file_names = file_names
        self._variable = variable
        self._installed_as = installed_as
        self._declare = declare
        self._beside_variable = beside_variable
        self._lock = threading.Lock()
        self._loaded = None

    def _in_folder(self, folder):
        return [(str(folder / name), (folder / name).exists()) for name in self._file_names]

    def _installed(self, here):
        """Where cmake --install put the library, recorded beside the package."""
        try:
            from . import _installed
        except ImportError:
            return []
        path = (here / getattr(_installed, self._installed_as)).resolve()
        return [(str(path), path.exists())]

    def _candidates(self):
        """The places to load from, in order, each as (path, found): a place
        not found is not tried but is named when nothing loads."""
        configured = os.environ.get(self._variable)
        if configured:
            return [(configured, True)]
        beside = os.environ.get(self._beside_variable) if self._beside_variable else None
        if beside:
            return self._in_folder(pathlib.Path(beside).parent)
        here = pathlib.Path(__file__).resolve().parent
        return self._in_folder(here) + self._installed(here) + [(name, True) for name in self._file_names]

    def _hint(self):
        hint = f"set {self._variable} to the path of {self._file_names[0]}"
        if self._beside_variable:
            hint += f" (or put it beside the library {self._beside_variable} names)"
        return hint

    def load(self):
        """The loaded ctypes.CDLL; OSError names every place looked at."""
        if self._loaded is not None:
            return self._loaded
        with self._lock:
            if self._loaded is None:
                tried = []
                for candidate, found in self._candidates():
                    if not found:
                        tried.append(f"{candidate}: no such file")
                        continue
                    try:
                        self._loaded = self._declare(ctypes.CDLL(candidate))
                        break
                    except OSError as error:
                        tried.append(f"{candidate}: {error}")
                else:
                    raise OSError(f"cannot load the {self._what}; {self._hint()}. Tried:\n  "
                                  + "\n  ".join(tried))
            return self._loaded
