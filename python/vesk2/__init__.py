# SPDX-License-Identifier: Apache-2.0
"""vesk2: prove a folder authentic against its signed manifest.

A binding of the installed libvesk2 on ctypes. The main job::

    import vesk2
    result = vesk2.verify("/opt/app", "/opt/app.manifest", tag="(install)",
                          fail_on_extra=True, ignore=["logs"])
    if not result.ok:
        print(result.code, result.message, result.invalid, result.missing, result.extra)

Threads: the library takes no locks; a manifest context or record belongs to
one thread at a time, and the store directories, the telemetry record and the
revocation-list store are process-wide. The binding runs every call that
touches them under one process-wide re-entrant lock, so calls from several
threads are safe and run one at a time.

Memory: every list, string and record the library hands out is copied into
Python objects and released through its own export exactly once: at once for
lists, by ``close()``/``with`` or the finalizer for contexts and records.
"""

from __future__ import annotations

import dataclasses

from . import _library
from ._common import Status, message
from ._library import library_path, load_library
from .certificates import (Certificate, CertificateFile, CrlInfo, RevocationList, find_certificates, find_crl,
                           import_crls, read_certificates, read_crl, verify_certificate_file, verify_crl_file)
from .errors import (ErrorCode, FileAccessError, InvalidArgumentError, LibraryNotFoundError, MalformedInputError,
                     ModuleMissingError, NotAuthorizedError, OutOfMemoryError, RevokedError, TamperedError, Vesk2Error,
                     code_name, error_for)
from .failures import Cause, EntryKind, Failure, StoreReason
from .manifest import Entry, ManifestContext, VerifyResult, compare, verify
from .store import directories, set_global_directory, set_home_directory

__version__ = "1.1.0"


@dataclasses.dataclass(frozen=True)
class LibraryVersion:
    """The loaded library's version: ``number`` as the library gives it
    (10100 for 1.1.0) and its ``extra`` text."""

    number: int
    extra: str

    @property
    def text(self) -> str:
        return f"{self.number // 10000}.{self.number // 100 % 100}.{self.number % 100}"

    def __str__(self) -> str:
        return f"{self.text} ({self.extra})"


def library_version() -> LibraryVersion:
    """The version of the loaded libvesk2 (loading it if needed)."""
    lib = _library.lib()
    return LibraryVersion(int(lib.Vesk2VersionNumber()), (lib.Vesk2VersionExtraA() or b"").decode())


def init() -> None:
    """Binds the crypto module now, rather than at its first use, and clears
    the telemetry record. Raises :class:`ModuleMissingError` (126) when the
    module is found nowhere."""
    with _library.LOCK:
        code = _library.lib().Vesk2Init(None, 0)
    if code != 0:
        raise error_for(code, "the crypto module could not be bound", message(code))


def telemetry() -> str:
    """The telemetry text: what the verifications since the last clearing
    used and found, in braces. The library wraps its record in one more pair
    of braces at each read, so read it once after the verifications of
    interest."""
    with _library.LOCK:
        text = _library.lib().Vesk2GetTelemetry()
        return (text or b"").decode("utf-8", "replace")


__all__ = [
    "__version__", "LibraryVersion", "library_version", "library_path", "load_library", "init", "telemetry",
    "message", "code_name", "ErrorCode", "Status", "Failure", "Cause", "StoreReason", "EntryKind",
    "verify", "compare", "ManifestContext", "VerifyResult", "Entry",
    "directories", "set_home_directory", "set_global_directory",
    "Certificate", "CertificateFile", "CrlInfo", "RevocationList", "read_certificates", "verify_certificate_file",
    "find_certificates", "read_crl", "find_crl", "verify_crl_file", "import_crls",
    "Vesk2Error", "TamperedError", "NotAuthorizedError", "RevokedError", "MalformedInputError", "FileAccessError",
    "ModuleMissingError", "LibraryNotFoundError", "InvalidArgumentError", "OutOfMemoryError",
]
