# SPDX-License-Identifier: Apache-2.0
"""Why a call failed: the library's failure account (``Vesk2FailureA``).

The library records the account where it chooses a result code: the cause
(a closed enumeration), the certificate concerned, the tags, the store
folder, the first entry that differed, and one English sentence. The
binding copies it into a :class:`Failure` right after the call, under the
binding's lock, and hangs it on the result or exception it returns
(``result.failure``, ``error.failure``); both also answer the failure's
fields as their own attributes (``result.cause``, ``error.position``).
"""

from __future__ import annotations

import ctypes
import dataclasses
import datetime as _dt
import enum
from typing import Any, Optional

from . import _library


class Cause(enum.IntEnum):
    """``enum Vesk2Cause`` of vesk2.h (the names drop ``VESK2_CAUSE_``)."""

    NONE = 0
    OUT_OF_MEMORY = 1
    INVALID_ARGUMENT = 2
    OTHER = 3
    MANIFEST_MISSING = 10
    MANIFEST_UNREADABLE = 11
    MANIFEST_EMPTY = 12
    MANIFEST_TOO_LARGE = 13
    MANIFEST_MALFORMED = 14
    MANIFEST_VERSION = 15
    MANIFEST_TYPE = 16
    BODY_MALFORMED = 17
    CONTENT_HASH = 18
    SIGNATURE = 19
    FILES_ONLY_REFUSED = 20
    TAG_NOT_GRANTED = 30
    CERT_EXPIRED = 31
    CERT_NOT_YET_VALID = 32
    CERT_OUTSIDE_PERIOD = 33
    UNTRUSTED_ROOT = 34
    BROKEN_DELEGATION = 35
    THRESHOLD_NOT_MET = 36
    CHAIN_ORDER = 37
    CHAIN_MALFORMED = 38
    CERT_REVOKED = 40
    CRL_MISSING = 41
    CRL_NOT_VALID = 42
    CRL_WRONG_TAG = 43
    CRL_NOT_AUTHORIZED = 44
    CRL_SIGNATURE = 45
    STORE_MISSING = 50
    NO_ACL_ENTRIES = 51
    STORE_REFUSED = 52
    FILE_MISSING = 60
    FILE_UNREADABLE = 61
    FILE_MALFORMED = 62
    FOLDER_MISSING = 70
    NOT_A_FOLDER = 71
    ENTRIES_DIFFER = 72
    ENTRIES_MISSING = 73
    EXTRA_ENTRIES = 74
    OTHER_FOLDER = 75


class StoreReason(enum.IntEnum):
    """``enum Vesk2StoreReason``: why a store folder or file was passed over."""

    OK = 0
    MISSING = 1
    NOT_A_FOLDER = 2
    WRITABLE_BY_OTHERS = 3
    WRONG_OWNER = 4
    NOT_REGULAR = 5
    EMPTY = 6
    UNREADABLE = 7


class EntryKind(enum.IntEnum):
    """``enum Vesk2EntryKind``: how the first differing entry differed."""

    NONE = 0
    CHANGED = 1
    MISSING = 2
    EXTRA = 3
    UNREADABLE = 4


def _enum(kind: Any, value: int) -> Any:
    try:
        return kind(value)
    except ValueError:
        return value  # a value of a newer library: kept as the number


_EPOCH = _dt.datetime(1970, 1, 1, tzinfo=_dt.timezone.utc)


def _time(seconds: int) -> Optional[_dt.datetime]:
    return None if seconds == 0 else _EPOCH + _dt.timedelta(seconds=seconds)


@dataclasses.dataclass(frozen=True)
class Failure:
    """One failure account. ``str()`` is the sentence.

    Fields the cause does not set are None (texts, times, ``position``) or 0
    (counts); docs/failures.md says which cause sets which.
    """

    code: int
    cause: Any  # a Cause (an int for a cause this binding does not know)
    cause_name: str
    sentence: str
    position: Optional[int] = None
    subject_key_hash: Optional[str] = None
    issuer_key_hash: Optional[str] = None
    cert_not_before: Optional[_dt.datetime] = None
    cert_not_after: Optional[_dt.datetime] = None
    checked_from: Optional[_dt.datetime] = None
    checked_until: Optional[_dt.datetime] = None
    requested_tag: Optional[str] = None
    granted_tag: Optional[str] = None
    crl_tag: Optional[str] = None
    path: Optional[str] = None
    store_path: Optional[str] = None
    store_reason: Any = StoreReason.OK
    entry: Optional[str] = None
    entry_kind: Any = EntryKind.NONE
    changed_count: int = 0
    missing_count: int = 0
    extra_count: int = 0
    unreadable_count: int = 0
    file_size: int = 0
    size_limit: int = 0
    threshold_needed: int = 0
    threshold_met: int = 0

    def __str__(self) -> str:
        return self.sentence


# The names a result or exception answers for its failure.
FIELDS = frozenset(f.name for f in dataclasses.fields(Failure))


def _copy(record: Any) -> Failure:
    r = record.contents
    text = _library.read_narrow
    return Failure(
        code=int(r.code),
        cause=_enum(Cause, int(r.cause)),
        cause_name=(_library.lib().Vesk2CauseNameA(r.cause) or b"").decode("ascii", "replace"),
        sentence=text(r.sentence) or "",
        position=None if r.position < 0 else int(r.position),
        subject_key_hash=text(r.subjectKeyHash),
        issuer_key_hash=text(r.issuerKeyHash),
        cert_not_before=_time(r.certNotBefore),
        cert_not_after=_time(r.certNotAfter),
        checked_from=_time(r.checkedFrom),
        checked_until=_time(r.checkedUntil),
        requested_tag=text(r.requestedTag),
        granted_tag=text(r.grantedTag),
        crl_tag=text(r.crlTag),
        path=text(r.path),
        store_path=text(r.storePath),
        store_reason=_enum(StoreReason, int(r.storeReason)),
        entry=text(r.entry),
        entry_kind=_enum(EntryKind, int(r.entryKind)),
        changed_count=int(r.changedCount),
        missing_count=int(r.missingCount),
        extra_count=int(r.extraCount),
        unreadable_count=int(r.unreadableCount),
        file_size=int(r.fileSize),
        size_limit=int(r.sizeLimit),
        threshold_needed=int(r.thresholdNeeded),
        threshold_met=int(r.thresholdMet),
    )


def _take(read: Any, *args: Any) -> Optional[Failure]:
    lib = _library.lib()
    record = _library.FailureRecordP()
    if read(*args, ctypes.byref(record)) != 0 or not record:
        return None  # no account, or no memory to hand it out
    try:
        return _copy(record)
    finally:
        lib.Vesk2FreeFailureA(record)


def of_context(handle: int, code: int) -> Optional[Failure]:
    """The account of the context's last verification or comparison (None
    after a success). Call it under the binding's lock."""
    if code == 0:
        return None
    return _take(_library.lib().Vesk2ManifestFailureA, handle)


def of_thread(code: int) -> Optional[Failure]:
    """The account of this thread's last call without a context (None after
    a success). Call it under the binding's lock, right after that call."""
    if code == 0:
        return None
    return _take(_library.lib().Vesk2LastFailureA)


__all__ = ["Cause", "StoreReason", "EntryKind", "Failure"]
