# SPDX-License-Identifier: Apache-2.0
"""The store directories: where certificates (home) and ACL entries and
revocation lists (global) lie.

The directories are process-wide in the library, and it has no way to read
them back: the binding remembers what it set last and restores that. A
directory the binding never set reads as "" here, which tells the library to
resolve it afresh at its next use (from VESK2_HOME / VESK2_GLOBAL, else the
platform's default). Values set by other code in the process through the C
interface are not seen.
"""

from __future__ import annotations

import contextlib
import os
from typing import Dict, Iterator, Optional

from . import _library, errors
from ._common import message
from ._library import LOCK, PathArg

# The library keeps at most 259 UTF-16 units per directory.
MAX_UNITS = 259

_current: Dict[str, str] = {"home": "", "global": ""}


def _set(which: str, folder: Optional[PathArg]) -> None:
    text = "" if folder is None else os.fsdecode(folder)
    if _library.wide_units(text) > MAX_UNITS:
        raise errors.InvalidArgumentError(
            f"{which} directory longer than {MAX_UNITS} UTF-16 units: {text!r}",
            code=errors.ErrorCode.INVALID_PARAM)
    data = _library.wide_path(text)
    lib = _library.lib()
    setter = lib.Vesk2HomeDirectory if which == "home" else lib.Vesk2GlobalDirectory
    with LOCK:
        code = setter(data)
        if code != 0:
            # The library empties the directory when it refuses a text.
            _current[which] = ""
            raise errors.InvalidArgumentError(f"{which} directory refused: {text!r}", code=code,
                                              message=message(code))
        _current[which] = text


def set_home_directory(folder: Optional[PathArg]) -> None:
    """Sets the per-user store directory (certificates in ``HOME/cert``);
    None or "" lets the library resolve it afresh."""
    _set("home", folder)


def set_global_directory(folder: Optional[PathArg]) -> None:
    """Sets the machine-wide store directory (ACL entries in ``GLOBAL/acl``,
    revocation lists in ``GLOBAL/cert``); None or "" lets the library resolve
    it afresh."""
    _set("global", folder)


@contextlib.contextmanager
def directories(home: Optional[PathArg] = None, global_: Optional[PathArg] = None) -> Iterator[None]:
    """Sets the store directories for the ``with`` block and restores the
    previous values (those the binding set, else "") when it ends.

    None leaves a directory as it is. The block holds the binding's
    process-wide lock: other threads' verifications wait until it ends, so
    they never run against these directories by accident (do not wait in the
    block for a thread that calls the library).
    """
    with LOCK:
        previous = dict(_current)
        try:
            if home is not None:
                _set("home", home)
            if global_ is not None:
                _set("global", global_)
            yield
        finally:
            for which in ("home", "global"):
                if _current[which] != previous[which]:
                    _set(which, previous[which])


__all__ = ["directories", "set_home_directory", "set_global_directory"]
