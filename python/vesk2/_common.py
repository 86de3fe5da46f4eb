# SPDX-License-Identifier: Apache-2.0
"""Results, times and the calls shared by the binding's modules."""

from __future__ import annotations

import dataclasses
import datetime as _dt
from typing import Any, ClassVar, Dict, Optional, TypeVar, Union

from . import _library, errors, failures

TimeArg = Union[_dt.datetime, int, None]
_S = TypeVar("_S", bound="Status")
_EPOCH = _dt.datetime(1970, 1, 1, tzinfo=_dt.timezone.utc)


def message(code: int) -> str:
    """The library's message text of a result code (``Vesk2ErrorMessage``)."""
    return _library.read_wide(_library.lib().Vesk2ErrorMessage(errors.signed(code)))


@dataclasses.dataclass(frozen=True)
class Status:
    """The outcome of a check: the result code, its name, its sentence and the
    library's account of a failure.

    ``ok`` is true for code 0, and so is ``bool(status)``: a failed result is
    never truthy. ``message`` is the account's sentence for a failure (why it
    failed, in English), the library's message text of the code otherwise.
    ``failure`` is the :class:`vesk2.Failure` of a failed check (None on
    success), and its fields are the status's own attributes
    (``status.cause``, ``status.position``, ``status.entry``...; None without
    an account). ``str(status)`` is ``message``. ``check()`` raises the
    exception of the code's family (see :mod:`vesk2.errors`), carrying the
    same account, when the code is not 0, and returns the status otherwise,
    so ``vesk2.verify(...).check()`` turns a failed verification into an
    exception.
    """

    code: int
    name: str
    message: str
    failure: Optional[failures.Failure] = None
    _failed: ClassVar[str] = "the check failed"

    @property
    def ok(self) -> bool:
        return self.code == 0

    def __bool__(self) -> bool:
        return self.code == 0

    def __str__(self) -> str:
        return self.message

    def __getattr__(self, name: str) -> Any:
        # Only for names the dataclass does not have: the failure's fields.
        if name in failures.FIELDS:
            failure = self.__dict__.get("failure")
            return getattr(failure, name) if failure is not None else None
        raise AttributeError(f"{type(self).__name__!s} has no attribute {name!r}")

    def check(self: _S) -> _S:
        if self.code != 0:
            raise errors.error_for(self.code, self._failed, self.message, self.failure)
        return self


_THREAD: Any = object()  # status_fields: the calling thread's account


def status_fields(code: int, failure: Any = _THREAD) -> Dict[str, Any]:
    """The fields of a Status for `code`: with the calling thread's account
    (right after the call, under the lock) unless one is given."""
    if failure is _THREAD:
        failure = failures.of_thread(code)
    return {"code": code, "name": errors.code_name(code),
            "message": failure.sentence if failure is not None else message(code), "failure": failure}


def raise_if_failed_to_run(code: int, what: str, failure: Any = _THREAD) -> None:
    """Raises for the codes that mean a call could not do its work at all."""
    if code in errors.FAILURES_TO_RUN:
        if failure is _THREAD:
            failure = failures.of_thread(code)
        raise errors.error_for(code, what, message(code), failure)


def raise_if_failed(code: int, what: str) -> None:
    """Raises for every code but 0, with the calling thread's account."""
    if code != 0:
        raise errors.error_for(code, what, message(code), failures.of_thread(code))


def to_seconds(value: TimeArg, what: str) -> int:
    """Seconds since 1970 (UTC) as the library takes them; 0 for None.

    Naive datetimes are refused: the library works in UTC and a naive time
    would silently be read as local time.
    """
    if value is None:
        return 0
    if isinstance(value, bool):
        raise errors.InvalidArgumentError(f"{what}: not a time: {value!r}", code=errors.ErrorCode.INVALID_PARAM)
    if isinstance(value, int):
        return value
    if isinstance(value, _dt.datetime):
        if value.tzinfo is None or value.utcoffset() is None:
            raise errors.InvalidArgumentError(
                f"{what}: a naive datetime; give one with a time zone (e.g. timezone.utc)",
                code=errors.ErrorCode.INVALID_PARAM)
        return (value - _EPOCH) // _dt.timedelta(seconds=1)
    raise errors.InvalidArgumentError(f"{what}: not a time: {value!r}", code=errors.ErrorCode.INVALID_PARAM)


def from_seconds(seconds: int) -> Optional[_dt.datetime]:
    """An aware UTC datetime, or None for 0 (the library's "not given")."""
    if seconds == 0:
        return None
    return _EPOCH + _dt.timedelta(seconds=seconds)
