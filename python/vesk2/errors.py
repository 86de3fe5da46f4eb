# SPDX-License-Identifier: Apache-2.0
"""Result codes and the exceptions raised for them."""

from __future__ import annotations

import enum
from typing import Any, Dict, FrozenSet, Optional, Type


class ErrorCode(enum.IntEnum):
    """The library's result codes (``enum Vesk2ErrorCode`` of vesk2.h).

    The member names drop the ``VESK2_ERR_`` prefix; :func:`code_name` gives
    the full name the message table uses.
    """

    SUCCESS = 0
    FAILURE = 1
    INVALID_PARAM = 2
    MEM_ALLOC = 3
    STAT_FILE = 4
    FILE_NOT_FOUND = 5
    INVALID_DATA = 6
    FILE_OPEN = 7
    RESERVED8 = 8
    PARSE_FILE = 9
    READ_FILE = 10
    PRINCIPAL = 11
    INVALID_HASH = 12
    UNKNOWN_HASH_ID = 13
    MAX_BYTE_STRING = 14
    SIGNATURE_ID = 15
    HASH_ID = 16
    BIG_INT_BUFFER_SIZE = 17
    NOT_IMPLEMENTED = 18
    OPEN_MANIFEST_FILE = 19
    COMMAND_LINE_OPTION = 20
    SIGNATURE = 21
    HASH_MISMATCH = 22
    PRIVATE_KEY_TYPE = 23
    NOT_SUPPORTED = 24
    CREATE_DIR = 25
    FIND_DIR = 26
    SUB_COMMAND = 27
    UNEXPECTED_CHAR = 28
    INVALID_S_EXPRESSION = 29
    BUFFER_OVERFLOW = 30
    NOT_AUTHORIZED = 31
    HASH_MATCH = 32
    RANDOM_TOKEN = 33
    TIME_STAMP = 34
    AUTH_TAG_MISSING = 35
    SIGNING_CERT_ORDER = 36
    CONTAINING_DIR = 37
    PARAM_NULL = 38
    PARAM_NOT_NULL = 39
    ALL_USERS_DIR = 40
    SUBJECT_FOUND = 41
    FINDING_ISSUER = 42
    LOG_FILE_OPEN = 43
    ZERO_AUTH_MATCH = 44
    MULTI_AUTH_MATCH = 45
    ISSUER_SIGNER_MATCH = 46
    ISSUER_MISMATCH = 47
    PROPAGATE = 48
    NO_ISSUER_FOUND = 49
    SIGNER_AUTH_NARROWER = 50
    NOT_BEFORE = 51
    NOT_AFTER = 52
    NEEDS_MORE_SIGNING = 53
    ACL_ENTRY_NOT_FOUND = 54
    AUTH_NOT_SUBSET = 55
    MANIFEST_VERSION = 56
    MANIFEST_TYPE = 57
    NOT_BEFORE_AFTER = 58
    NO_REVOCATION_ACL = 59
    USER_INTERRUPT = 60
    NO_REVOCATION_SPEC = 61
    ACL_KEY_NOT_FOUND = 62
    AUTH_TAGS_ARE_EQUAL = 63
    INVALID_SEQUENCE = 64
    ALREADY_ISSUED_BY_KEY = 65
    CERT_REVOKED = 66
    NOT_GRANTED = 67
    KEY_REVOKED = 68
    NOT_IN_LIST = 69
    INVALID_REVOCATION_TAG = 70
    NOT_OBJECT_CERT = 71
    INVALID_PASSPHRASE = 72
    CRL_NOT_FOUND = 73
    EXTRA_FILES = 74
    ERR_FAILURE = 75
    WRITE_FILE = 76
    # Outside the message table: the crypto module (or one of its entries)
    # cannot be bound.
    MODULE_NOT_FOUND = 126
    ENTRY_NOT_FOUND = 127


_TABLE_SIZE = 77
# Codes of the crypto module (1001 and up) that mean memory ran out.
_CRYPTO_NO_MEMORY = 1007
UNKNOWN_NAME = "VESK_UNKNOWN_ERROR"


def code_name(code: int) -> str:
    """The name of a code: its ``VESK2_*`` identifier, or VESK_UNKNOWN_ERROR.

    The message table gives these names as messages, except for 0 and 1
    ("Success", "Failure") and 67 (a sentence); their identifiers are
    VESK2_SUCCESS, VESK2_FAILURE and VESK2_ERR_NOT_GRANTED.
    """
    if 0 <= code < _TABLE_SIZE or code == ErrorCode.MODULE_NOT_FOUND:
        member = ErrorCode(code)
        if member in (ErrorCode.SUCCESS, ErrorCode.FAILURE):
            return "VESK2_" + member.name
        if member in (ErrorCode.SUBJECT_FOUND, ErrorCode.FINDING_ISSUER):
            return "VESK2_ERROR_" + member.name
        if member is ErrorCode.ERR_FAILURE:
            return "VESK2_ERR_FAILURE"
        return "VESK2_ERR_" + member.name
    return UNKNOWN_NAME


def signed(code: int) -> int:
    """A result code read as signed 32-bit: the trust engine's codes are negative."""
    code &= 0xFFFFFFFF
    return code - (1 << 32) if code >= 1 << 31 else code


class Vesk2Error(Exception):
    """A failure reported by libvesk2 (or found by the binding before a call).

    ``code`` is the result code as the library returns it (unsigned 32-bit),
    ``name`` its identifier (:func:`code_name`). ``failure`` is the library's
    account of the failure (a :class:`vesk2.Failure`, None when the binding
    found the fault itself or the library kept none), whose fields are the
    exception's own attributes (``error.cause``, ``error.path``...; None
    without an account). ``message`` and ``str()`` are the account's
    sentence; without an account, the library's message text of the code
    and "what failed (code name)".
    """

    def __init__(self, text: str, *, code: int = ErrorCode.FAILURE, message: Optional[str] = None,
                 failure: Any = None) -> None:
        super().__init__(text)
        self.code: int = int(code)
        self.name: str = code_name(self.code)
        self.failure: Any = failure
        if failure is not None:
            self.message: str = failure.sentence
        else:
            self.message = message if message is not None else self.name

    def __str__(self) -> str:
        if self.failure is not None:
            return str(self.failure.sentence)
        return f"{self.args[0]} ({self.code} {self.name})"

    def __getattr__(self, name: str) -> Any:
        # Only for names the exception does not have: the failure's fields.
        from .failures import FIELDS
        if name in FIELDS and name != "code":
            failure = self.__dict__.get("failure")
            return getattr(failure, name) if failure is not None else None
        raise AttributeError(f"{type(self).__name__!s} has no attribute {name!r}")


class TamperedError(Vesk2Error):
    """The content differs from what was signed: hashes, signatures, extra entries."""


class NotAuthorizedError(Vesk2Error):
    """No trusted chain grants the tag for the period (including the trust engine's codes)."""


class RevokedError(Vesk2Error):
    """A certificate or key is revoked, or its revocation list cannot be had."""


class MalformedInputError(Vesk2Error):
    """A manifest, certificate, revocation list or tag text does not parse."""


class FileAccessError(Vesk2Error):
    """A file or folder is missing or cannot be read or written."""


class ModuleMissingError(Vesk2Error):
    """The crypto module, or one of its entries, cannot be bound."""


class LibraryNotFoundError(ModuleMissingError):
    """libvesk2 itself cannot be loaded."""

    def __init__(self, text: str) -> None:
        super().__init__(text, code=ErrorCode.MODULE_NOT_FOUND)


class InvalidArgumentError(Vesk2Error, ValueError):
    """An argument the library (or the binding) refuses."""


class OutOfMemoryError(Vesk2Error, MemoryError):
    """The library ran out of memory."""


def _codes(*names: str) -> FrozenSet[int]:
    return frozenset(ErrorCode[n] for n in names)


# The python column of the library's table of codes (include/vesk2_code_table.h,
# which the binding's tests check this against).
_FAMILIES: Dict[Type[Vesk2Error], FrozenSet[int]] = {
    TamperedError: _codes("SIGNATURE", "HASH_MISMATCH", "INVALID_HASH", "EXTRA_FILES", "NOT_OBJECT_CERT"),
    NotAuthorizedError: _codes(
        "NOT_AUTHORIZED", "NOT_GRANTED", "AUTH_TAG_MISSING", "ZERO_AUTH_MATCH", "MULTI_AUTH_MATCH",
        "ISSUER_SIGNER_MATCH", "ISSUER_MISMATCH", "PROPAGATE", "NO_ISSUER_FOUND",
        "SIGNER_AUTH_NARROWER", "NOT_BEFORE", "NOT_AFTER", "NEEDS_MORE_SIGNING",
        "ACL_ENTRY_NOT_FOUND", "AUTH_NOT_SUBSET", "NOT_BEFORE_AFTER", "ACL_KEY_NOT_FOUND",
        "SUBJECT_FOUND", "FINDING_ISSUER", "PRINCIPAL"),
    RevokedError: _codes(
        "CERT_REVOKED", "KEY_REVOKED", "CRL_NOT_FOUND", "NO_REVOCATION_ACL", "NO_REVOCATION_SPEC",
        "INVALID_REVOCATION_TAG"),
    MalformedInputError: _codes(
        "INVALID_DATA", "PARSE_FILE", "UNKNOWN_HASH_ID", "MAX_BYTE_STRING", "SIGNATURE_ID", "HASH_ID",
        "BIG_INT_BUFFER_SIZE", "UNEXPECTED_CHAR", "INVALID_S_EXPRESSION", "BUFFER_OVERFLOW",
        "TIME_STAMP", "SIGNING_CERT_ORDER", "MANIFEST_VERSION", "MANIFEST_TYPE", "INVALID_SEQUENCE",
        "RANDOM_TOKEN"),
    FileAccessError: _codes(
        "STAT_FILE", "FILE_NOT_FOUND", "FILE_OPEN", "READ_FILE", "OPEN_MANIFEST_FILE", "CREATE_DIR",
        "FIND_DIR", "CONTAINING_DIR", "WRITE_FILE", "ALL_USERS_DIR"),
    ModuleMissingError: _codes("MODULE_NOT_FOUND", "ENTRY_NOT_FOUND"),
    InvalidArgumentError: _codes("INVALID_PARAM", "PARAM_NULL", "PARAM_NOT_NULL"),
    OutOfMemoryError: frozenset({int(ErrorCode.MEM_ALLOC), _CRYPTO_NO_MEMORY}),
}

# The codes that mean the call could not do its work at all, as opposed to a
# verdict on what it checked: `verify` and the other checks raise for these
# and return a result for every other code.
FAILURES_TO_RUN: FrozenSet[int] = (
    _FAMILIES[InvalidArgumentError] | _FAMILIES[OutOfMemoryError] | _FAMILIES[ModuleMissingError]
)


def error_class(code: int) -> Type[Vesk2Error]:
    """The exception class of a code's family (Vesk2Error when it has none)."""
    if signed(code) < 0 or code == 16386:
        return NotAuthorizedError  # the trust engine's reduction failures
    for cls, codes in _FAMILIES.items():
        if code in codes:
            return cls
    return Vesk2Error


def error_for(code: int, text: str, message: Optional[str] = None, failure: Any = None) -> Vesk2Error:
    """The exception of a code's family, with a description of what failed
    and the library's account of it when there is one."""
    error = error_class(code)(text, code=code, message=message)
    if failure is not None:
        error.failure = failure
        error.message = failure.sentence
    return error
