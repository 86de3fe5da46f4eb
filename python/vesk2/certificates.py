# SPDX-License-Identifier: Apache-2.0
"""Certificate files and revocation lists: reading, verifying, importing."""

from __future__ import annotations

import ctypes
import dataclasses
import datetime as _dt
import weakref
from typing import Any, List, Optional, Tuple, Union

from . import _library, errors
from ._common import (Status, TimeArg, from_seconds, message, raise_if_failed, raise_if_failed_to_run, status_fields,
                      to_seconds)
from ._library import LOCK, PathArg

TagArg = Union[str, bytes]


@dataclasses.dataclass(frozen=True)
class Certificate:
    """One certificate of a certificate file (a copy of its record).

    ``tag`` and ``owner`` are the texts without the words tag and owner, such
    as ``(install)``; a tag can be passed back to :meth:`CertificateFile.verify`
    unchanged. ``public_key`` is the subject's key as DER
    (SubjectPublicKeyInfo), None when the subject is not a key.
    ``signature`` is the text ``(hash ALG DIGEST)`` with the digest's raw
    bytes, hence bytes.
    """

    not_before: Optional[_dt.datetime]
    not_after: Optional[_dt.datetime]
    tag: Optional[str]
    owner: Optional[str]
    public_key: Optional[bytes]
    signature: bytes
    propagate: bool


@dataclasses.dataclass(frozen=True)
class CrlInfo:
    """The validity and tag of a revocation list (a copy of its record)."""

    not_before: Optional[_dt.datetime]
    not_after: Optional[_dt.datetime]
    tag: Optional[str]


def _check_size(record: Any, expected: int, what: str) -> None:
    if record.size != expected:
        raise errors.Vesk2Error(f"{what} of {record.size} bytes, the binding knows {expected}")


def _free_certs(address: int) -> None:
    with LOCK:
        _library.lib().Vesk2CertFree(ctypes.cast(address, _library.CertRecordP))


def _free_crl(address: int) -> None:
    with LOCK:
        _library.lib().Vesk2CrlFree(ctypes.cast(address, _library.CrlRecordP))


class CertificateFile:
    """A read certificate file: its certificates, first (the one whose subject
    is authorized) first, and the parsed file the library keeps for
    verification. Close it (or use ``with``); a dropped one is freed by its
    finalizer, once."""

    def __init__(self, path: PathArg) -> None:
        lib = _library.lib()
        data = _library.wide_path(path)
        first = _library.CertRecordP()
        with LOCK:
            code = lib.Vesk2CertRead(ctypes.byref(first), data)
            raise_if_failed(code, f"certificate file {path!r} could not be read")
            address = ctypes.cast(first, ctypes.c_void_p).value
            self._first = first if address else None
            self._finalizer = weakref.finalize(self, _free_certs, address) if address else None
            try:
                self.certificates: Tuple[Certificate, ...] = tuple(self._copy(first))
            except BaseException:
                self.close()
                raise
        self.path = path

    @staticmethod
    def _copy(first: Any) -> List[Certificate]:
        out: List[Certificate] = []
        node = first
        while node:
            r = node.contents
            _check_size(r, ctypes.sizeof(_library.CertRecord), "certificate record")
            out.append(Certificate(
                not_before=from_seconds(r.notBefore),
                not_after=from_seconds(r.notAfter),
                tag=_library.read_narrow(r.tag),
                owner=_library.read_narrow(r.owner),
                public_key=ctypes.string_at(r.publicKey, r.publicKeyLength) if r.publicKey else None,
                signature=ctypes.string_at(r.signature, r.signatureLength) if r.signature else b"",
                propagate=bool(r.propagate),
            ))
            node = r.next
        return out

    def verify(self, tag: TagArg, not_before: TimeArg = None, not_after: TimeArg = None) -> Status:
        """Verifies the file's chain: every signature, the revocation status of
        every certificate against the stored lists (66 revoked, 73 a list is
        missing) and its authorization through the ACL for the tag within the
        period. Returns the outcome; raises only when the check cannot run
        (as :func:`vesk2.verify`), or for a file without certificates."""
        tag_b = _library.narrow(tag)
        nb, na = to_seconds(not_before, "not_before"), to_seconds(not_after, "not_after")
        with LOCK:
            if self._first is None:
                raise errors.InvalidArgumentError(
                    "no certificates to verify" if self._finalizer is None else "the certificate file is closed",
                    code=errors.ErrorCode.PARAM_NULL)
            code = _library.lib().Vesk2CertVerify(self._first, tag_b, nb, na)
            raise_if_failed_to_run(code, "the certificate check could not run")
            return Status(**status_fields(code))

    def close(self) -> None:
        """Frees the records (once, through the first); later calls are no-ops."""
        with LOCK:
            self._first = None
            if self._finalizer is not None:
                self._finalizer()

    def __enter__(self) -> "CertificateFile":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __len__(self) -> int:
        return len(self.certificates)

    def __getitem__(self, index: int) -> Certificate:
        return self.certificates[index]


class RevocationList:
    """A read revocation list (a sequence of the list, the certificate that
    vouches for it and the authority's signature). Close it (or use
    ``with``); a dropped one is freed by its finalizer, once."""

    def __init__(self, record: Any) -> None:
        address = ctypes.cast(record, ctypes.c_void_p).value or 0
        self._record: Optional[Any] = record
        self._finalizer = weakref.finalize(self, _free_crl, address)
        r = record.contents
        try:
            _check_size(r, ctypes.sizeof(_library.CrlRecord), "revocation-list record")
        except BaseException:
            self.close()
            raise
        self.info = CrlInfo(from_seconds(r.notBefore), from_seconds(r.notAfter), _library.read_narrow(r.tag))

    @property
    def tag(self) -> Optional[str]:
        return self.info.tag

    @property
    def not_before(self) -> Optional[_dt.datetime]:
        return self.info.not_before

    @property
    def not_after(self) -> Optional[_dt.datetime]:
        return self.info.not_after

    def verify(self, tag: Optional[TagArg] = None, not_before: TimeArg = None,
               not_after: TimeArg = None) -> Status:
        """Verifies the list: with a tag, the list's tag must be exactly that
        text (31 otherwise); an ACL entry with the list's tag must name its
        issuer and the signature must verify; with both times the list must
        be valid at some time between them (51, 52). Returns the outcome;
        raises only when the check cannot run."""
        tag_b = None if tag is None else _library.narrow(tag)
        nb, na = to_seconds(not_before, "not_before"), to_seconds(not_after, "not_after")
        with LOCK:
            if self._record is None:
                raise errors.InvalidArgumentError("the revocation list is closed", code=errors.ErrorCode.PARAM_NULL)
            code = _library.lib().Vesk2CrlVerify(self._record, tag_b, nb, na)
            raise_if_failed_to_run(code, "the revocation-list check could not run")
            return Status(**status_fields(code))

    def close(self) -> None:
        """Frees the record; later calls are no-ops."""
        with LOCK:
            self._record = None
            self._finalizer()

    def __enter__(self) -> "RevocationList":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()


def read_certificates(path: PathArg) -> CertificateFile:
    """Reads a certificate file: a bare name from ``HOME/cert/NAME.cert``, a
    path as given (".cert" added when missing). Raises for a file that cannot
    be read (:class:`vesk2.FileAccessError`) or parsed
    (:class:`vesk2.MalformedInputError`)."""
    return CertificateFile(path)


def verify_certificate_file(path: PathArg, tag: TagArg, not_before: TimeArg = None,
                            not_after: TimeArg = None) -> Status:
    """Reads and verifies a certificate file in one call (see
    :meth:`CertificateFile.verify`); a file that cannot be read is an outcome
    too (5, 64, ...)."""
    data, tag_b = _library.wide_path(path), _library.narrow(tag)
    nb, na = to_seconds(not_before, "not_before"), to_seconds(not_after, "not_after")
    with LOCK:
        code = _library.lib().Vesk2CertVerifyFile(data, tag_b, nb, na)
        raise_if_failed_to_run(code, "the certificate check could not run")
        return Status(**status_fields(code))


def find_certificates(folder: Optional[PathArg] = None) -> List[str]:
    """The bare names of the ``*.cert`` files of a folder (None: the home
    store), in listing order; [] when there are none."""
    data = None if folder is None else _library.wide_path(folder)
    lib = _library.lib()
    with LOCK:
        first = lib.CertFind(data)
        try:
            return [name for name, _ in _library.read_file_items(first)]
        finally:
            lib.FreeFileItemList(first)


def read_crl(path: PathArg) -> RevocationList:
    """Reads a revocation list: a path, or a bare name from
    ``GLOBAL/cert/NAME.crl`` (a path where no file lies is tried in the
    global store under its file name). Raises for a list that cannot be read
    or parsed."""
    data = _library.wide_path(path)
    record = _library.CrlRecordP()
    with LOCK:
        code = _library.lib().Vesk2CrlRead(ctypes.byref(record), data, None)
        raise_if_failed(code, f"revocation list {path!r} could not be read")
        return RevocationList(record)


def find_crl(tag: TagArg) -> RevocationList:
    """The stored revocation list of a tag, e.g. ``"(revoke updates)"``.
    Raises :class:`vesk2.FileAccessError` (code 54) when none is stored."""
    tag_b = _library.narrow(tag)
    record = _library.CrlRecordP()
    with LOCK:
        code = _library.lib().Vesk2CrlFindA(ctypes.byref(record), tag_b, None)
        if code == errors.ErrorCode.ACL_ENTRY_NOT_FOUND:
            # Here 54 says that the store holds no list of the tag.
            raise errors.FileAccessError(f"no stored revocation list for {tag!r}", code=code,
                                         message=message(code))
        raise_if_failed(code, f"no stored revocation list for {tag!r}")
        return RevocationList(record)


def verify_crl_file(path: PathArg, tag: Optional[TagArg] = None, not_before: TimeArg = None,
                    not_after: TimeArg = None) -> Status:
    """Reads and verifies a revocation list in one call (see
    :meth:`RevocationList.verify`); a list that cannot be read is an outcome."""
    data = _library.wide_path(path)
    tag_b = None if tag is None else _library.narrow(tag)
    nb, na = to_seconds(not_before, "not_before"), to_seconds(not_after, "not_after")
    with LOCK:
        code = _library.lib().Vesk2CrlVerifyFile(data, tag_b, nb, na, None)
        raise_if_failed_to_run(code, "the revocation-list check could not run")
        return Status(**status_fields(code))


def import_crls(folder: PathArg) -> None:
    """Offers every ``*.crl`` of a folder to the revocation-list store: a list
    that verifies replaces the stored one of its tag when that one is missing,
    or when it was issued strictly later (a later not-before) and ends no
    earlier; a list of the same not-before never replaces it. Succeeds also when nothing was replaced;
    raises :class:`vesk2.FileAccessError` (5) for a folder without ``*.crl``
    and :class:`vesk2.RevokedError` (73) when none of them parses."""
    data = _library.wide_path(folder)
    with LOCK:
        code = _library.lib().Vesk2ImportCrls(data)
        raise_if_failed(code, f"revocation lists of {folder!r} could not be imported")


__all__ = ["Certificate", "CertificateFile", "CrlInfo", "RevocationList", "read_certificates",
           "verify_certificate_file", "find_certificates", "read_crl", "find_crl", "verify_crl_file",
           "import_crls"]
