# SPDX-License-Identifier: Apache-2.0
"""Results, times and the calls shared by the binding's modules."""

from __future__ import annotations

import dataclasses
import datetime as _dt
from typing import Any, ClassVar, Dict, Optional, TypeVar, Union

from . import _library, errors

TimeArg = Union[_dt.datetime, int, None]
_S = TypeVar("_S", bound="Status")
_EPOCH = _dt.datetime(1970, 1, 1, tzinfo=_dt.timezone.utc)


def message(code: int) -> str:
    """The library's message text of a result code (``Vesk2ErrorMessage``)."""
    return _library.read_wide(_library.lib().Vesk2ErrorMessage(errors.signed(code)))


@dataclasses.dataclass(frozen=True)
class Status:
    """The outcome of a check: the result code, its name and message text.

    ``ok`` is true for code 0. ``check()`` raises the exception of the code's
    family (see :mod:`vesk2.errors`) when it is not 0, and returns the status
    otherwise, so ``vesk2.verify(...).check()`` turns a failed verification
    into an exception.
    """

    code: int
    name: str
    message: str
    _failed: ClassVar[str] = "the check failed"

    @property
    def ok(self) -> bool:
        return self.code == 0

    def check(self: _S) -> _S:
        if self.code != 0:
            raise errors.error_for(self.code, self._failed, self.message)
        return self


def status_fields(code: int) -> Dict[str, Any]:
    return {"code": code, "name": errors.code_name(code), "message": message(code)}


def raise_if_failed_to_run(code: int, what: str) -> None:
    """Raises for the codes that mean a call could not do its work at all."""
    if code in errors.FAILURES_TO_RUN:
        raise errors.error_for(code, what, message(code))


def raise_if_failed(code: int, what: str) -> None:
    """Raises for every code but 0."""
    if code != 0:
        raise errors.error_for(code, what, message(code))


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
