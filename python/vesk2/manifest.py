# SPDX-License-Identifier: Apache-2.0
"""Manifest contexts: verifying a folder against its signed manifest."""

from __future__ import annotations

import contextlib
import ctypes
import os
import dataclasses
import datetime as _dt
import weakref
from typing import Any, Callable, ClassVar, Iterable, List, Optional, Union

from . import _library, errors, failures, store
from ._common import (Status, TimeArg, from_seconds, message, raise_if_failed, raise_if_failed_to_run, status_fields,
                      to_seconds)
from ._library import LOCK, PathArg


@dataclasses.dataclass(frozen=True)
class Entry:
    """One entry of a result list: its path as the library gives it (the
    folder's path joined with the entry's name) and whether it is a folder.

    A name whose bytes on disk are not UTF-8 keeps them as lone surrogates,
    as os.fsdecode makes them: ``os.fsencode(entry.path)`` opens the entry.
    """

    path: str
    is_dir: bool


@dataclasses.dataclass(frozen=True)
class VerifyResult(Status):
    """The outcome of a verification or comparison.

    As every :class:`Status`: ``bool(result)`` is ``result.ok``, ``message``
    and ``str(result)`` the sentence that says why it failed, ``failure`` the
    library's account (``result.cause``, ``result.entry``, ...).

    The four lists are copies, in the library's order (the entry checked last
    comes first); they stay valid after the context is closed.
    """

    _failed: ClassVar[str] = "the folder did not verify"
    time_of_signing: Optional[_dt.datetime] = None
    valid: List[Entry] = dataclasses.field(default_factory=list)
    invalid: List[Entry] = dataclasses.field(default_factory=list)
    missing: List[Entry] = dataclasses.field(default_factory=list)
    extra: List[Entry] = dataclasses.field(default_factory=list)


def default_threads() -> int:
    """The hashing threads when none are given: one per core, as vesk2 uses."""
    return os.cpu_count() or 1


# A progress callback: (files checked so far, their bytes so far).
Progress = Callable[[int, int], Any]


def _delete(handle: int) -> None:
    with LOCK:
        _library.lib().DeleteManifestContext(handle)


def _entries(first: Any) -> List[Entry]:
    return [Entry(name, is_dir) for name, is_dir in _library.read_file_items(first)]


class ManifestContext:
    """A manifest context: a folder, its manifest and the tag the signer must
    be authorized for, with the verification's options.

    Use it with ``with`` or call :meth:`close`; a context that is dropped is
    deleted by its finalizer, and never twice. Every call on it runs under the
    binding's process-wide lock, so it is never used by two threads at once.

    ``threads`` is the number of threads that hash the files; None (the
    default) is one per core, as the vesk2 tool does, and 1 hashes on the
    calling thread only. The outcome is the same whatever the count.

    Raises :class:`vesk2.InvalidArgumentError` for a tag text that does not
    parse (and the other errors of ``CreateManifestContext``), TypeError for
    a tag that is not a text (None included).
    """

    def __init__(self, folder: PathArg, manifest: PathArg, tag: Union[str, bytes], *,
                 fail_on_extra: bool = False, only_signed_folders: bool = False,
                 extra_acl_dir: Optional[PathArg] = None, ignore: Iterable[PathArg] = (),
                 threads: Optional[int] = None, check_top: bool = False, progress: Optional[Progress] = None) -> None:
        lib = _library.lib()
        self._progress: Any = None  # the C callback, alive while the library holds it
        self._progress_failures: List[BaseException] = []
        tag_b = _library.narrow(tag)
        folder_w, manifest_w = _library.wide_path(folder), _library.wide_path(manifest)
        handle = ctypes.c_void_p()
        with LOCK:
            code = lib.CreateManifestContext(ctypes.byref(handle), folder_w, manifest_w, tag_b)
            if code != 0:
                if code in (errors.ErrorCode.INVALID_S_EXPRESSION, errors.ErrorCode.UNEXPECTED_CHAR):
                    # The tag is the caller's argument: a text that does not
                    # parse is a bad argument, not malformed input of a file.
                    error = errors.InvalidArgumentError(f"tag text does not parse: {tag!r}", code=code,
                                                        message=message(code))
                    error.failure = failures.of_thread(code)
                    raise error
                raise_if_failed(code, "the manifest context could not be made")
            address = handle.value or 0
            self._handle: Optional[int] = address
            self._finalizer = weakref.finalize(self, _delete, address)
        self.folder = folder
        self.manifest = manifest
        if fail_on_extra:
            self.fail_on_extra()
        if check_top:
            self.check_top_folder()
        if only_signed_folders:
            self.allow_only_signed_folders()
        if extra_acl_dir is not None:
            self.set_extra_acl_directory(extra_acl_dir)
        names = list(ignore)
        if names:
            self.set_ignored(names)
        self.set_threads(default_threads() if threads is None else threads)
        if progress is not None:
            self.set_progress(progress)

    # ---- lifetime ----

    def close(self) -> None:
        """Deletes the context (and the lists it holds); later calls are no-ops."""
        with LOCK:  # not while another thread is still verifying with it
            self._handle = None
            self._finalizer()

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __enter__(self) -> "ManifestContext":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def _live(self) -> int:
        if self._handle is None:
            raise errors.InvalidArgumentError("the manifest context is closed", code=errors.ErrorCode.PARAM_NULL)
        return self._handle

    # ---- options ----

    def fail_on_extra(self) -> None:
        """Entries on disk that the manifest lacks fail the verification (74).
        Cannot be undone."""
        with LOCK:
            _library.lib().FailOnExtraEntries(self._live())

    def check_top_folder(self) -> None:
        """In a manifest that signs folders, entries beside the signed
        subfolders are extra too (by default the top folder is not looked
        at). Cannot be undone."""
        with LOCK:
            _library.lib().CheckTopFolder(self._live())

    def allow_only_signed_folders(self) -> None:
        """Manifests that sign only files are refused. Cannot be undone."""
        with LOCK:
            _library.lib().AllowOnlySignedFolders(self._live())

    def set_threads(self, count: int) -> None:
        """Lets a verification hash the listed files on up to ``count`` worker
        threads that live for the call (0 or 1: on the calling thread only).
        The outcome is the same whatever the count."""
        if count < 0:
            raise errors.InvalidArgumentError(f"thread count below 0: {count}",
                                              code=errors.ErrorCode.INVALID_PARAM)
        with LOCK:
            _library.lib().SetVerifyThreads(self._live(), count)

    def set_progress(self, callback: Optional[Progress]) -> None:
        """Calls ``callback(files_done, bytes_done)`` on the verifying thread
        after each file a verification has checked (SetProgressCallback);
        None clears it. The callback must not use this context. An exception
        it raises cannot stop the library: the verification runs to its end,
        later calls of the callback are skipped, and :meth:`verify` raises
        that exception."""
        # The first exception travels in a list of its own, not on self: the
        # callback must not keep the context alive past its finalizer.
        failures: List[BaseException] = []
        function = _library.ProgressCallback()  # NULL: no callback
        if callback is not None:
            def forward(_user: Any, files: int, size: int) -> None:
                if failures:
                    return
                try:
                    callback(files, size)
                except BaseException as e:  # handed back by verify()
                    failures.append(e)
            function = _library.ProgressCallback(forward)
        with LOCK:
            _library.lib().SetProgressCallback(self._live(), function, None)
            self._progress = function
            self._progress_failures = failures

    def set_extra_acl_directory(self, folder: Optional[PathArg]) -> None:
        """A further folder of ACL entries; None clears it."""
        data = None if folder is None else _library.wide_path(folder)
        with LOCK:
            _library.lib().SetExtraAclDirectory(self._live(), data)

    def set_ignored(self, names: Iterable[PathArg]) -> None:
        """Replaces the ignored entries: names relative to the folder (``logs``,
        ``sub/name``), compared without regard to ASCII case."""
        keep = []  # the texts the items point at, alive until the call returns
        items = []
        for name in names:
            units = _library.wide_path(name)  # the library makes the UTF-8 copy
            keep.append(units)
            item = _library.FileItem()
            item.name = ctypes.cast(units, _library.c_u16_p)
            item.size = ctypes.sizeof(_library.FileItem)
            items.append(item)
        for item, following in zip(items, items[1:]):
            item.next = ctypes.pointer(following)
        first = ctypes.pointer(items[0]) if items else None
        with LOCK:
            _library.lib().SetIgnoredEntries(self._live(), first)
        del keep

    def ignore(self, name: PathArg) -> None:
        """Adds one ignored entry."""
        data = _library.wide_path(name)
        with LOCK:
            _library.lib().AddIgnoredEntry(self._live(), data)

    # ---- work ----

    def verify(self, not_before: TimeArg = None, not_after: TimeArg = None) -> VerifyResult:
        """Verifies the folder against the manifest for the tag.

        ``not_before``/``not_after`` (aware datetimes or seconds since 1970)
        give the period in which the chain must be valid; None means not given.

        Returns a :class:`VerifyResult` for every verification outcome (0, 22
        hash mismatch, 5 file not found, 74 extra entries, 31 not authorized,
        66 revoked, the trust engine's codes...). Raises only when the
        verification could not run: :class:`vesk2.InvalidArgumentError` (2, 38,
        39), :class:`vesk2.OutOfMemoryError` (3), :class:`vesk2.ModuleMissingError`
        (126, 127, or libvesk2 not found).
        """
        nb, na = to_seconds(not_before, "not_before"), to_seconds(not_after, "not_after")
        with LOCK:
            self._progress_failures.clear()
            code = _library.lib().VerifyManifest(self._live(), nb, na)
            if self._progress_failures:
                raise self._progress_failures.pop()
            raise_if_failed_to_run(code, "the verification could not run", failures.of_context(self._live(), code))
            return self._result(code)

    def compare(self, manifest: PathArg) -> VerifyResult:
        """Compares the context's manifest with a second one (signatures are
        checked, authorization is not) and adds the differences to the lists:
        missing from the second (missing), only in the second (extra),
        differing (invalid). Raises as :meth:`verify` does."""
        data = _library.wide_path(manifest)
        with LOCK:
            code = _library.lib().CompareManifest(self._live(), data)
            raise_if_failed_to_run(code, "the comparison could not run", failures.of_context(self._live(), code))
            return self._result(code)

    def _result(self, code: int) -> VerifyResult:
        lib, handle = _library.lib(), self._live()
        return VerifyResult(
            **status_fields(code, failures.of_context(handle, code)),
            time_of_signing=from_seconds(lib.GetTimeOfSigning(handle)),
            valid=_entries(lib.GetValidEntries(handle)),
            invalid=_entries(lib.GetInvalidEntries(handle)),
            missing=_entries(lib.GetMissingEntries(handle)),
            extra=_entries(lib.GetExtraEntries(handle)),
        )


def verify(folder: PathArg, manifest: PathArg, tag: Union[str, bytes], *,
           fail_on_extra: bool = False, only_signed_folders: bool = False,
           extra_acl_dir: Optional[PathArg] = None, ignore: Iterable[PathArg] = (),
           threads: Optional[int] = None, not_before: TimeArg = None, not_after: TimeArg = None,
           home: Optional[PathArg] = None, global_: Optional[PathArg] = None,
           check_top: bool = False, progress: Optional[Progress] = None) -> VerifyResult:
    """Verifies a folder against its signed manifest for a tag, in one call.

    ``tag`` is the plain text of the authorization, e.g. ``"(install)"``.
    ``threads`` is the number of threads that hash the files: one per core
    when None (the default, as the vesk2 tool does), the calling thread only
    for 1.
    ``check_top`` makes entries beside the signed subfolders of a manifest
    that signs folders extra too (by default the top folder is not looked at).
    ``progress`` is called as :meth:`ManifestContext.set_progress` says.
    ``home`` and ``global_`` name the store directories for this call only
    (as :func:`vesk2.directories` does); the whole call holds the binding's
    lock, so no other thread changes them meanwhile.

    Returns a :class:`VerifyResult` for every verification outcome: check
    ``result.ok`` (or ``bool(result)``, false for every failure) or ``result.code`` (22 changed content, 5 a missing file,
    74 extra entries with ``fail_on_extra``, 31 not authorized, ...), or call
    ``result.check()`` to raise for a failure. Raises only for misuse and
    failures to run: a tag that does not parse or another bad argument
    (:class:`vesk2.InvalidArgumentError`), memory (:class:`vesk2.OutOfMemoryError`),
    the library or its crypto module missing (:class:`vesk2.ModuleMissingError`).
    """
    with LOCK:
        dirs = store.directories(home=home, global_=global_) if (home is not None or global_ is not None) \
            else contextlib.nullcontext()
        with dirs:
            with ManifestContext(folder, manifest, tag, fail_on_extra=fail_on_extra,
                                 only_signed_folders=only_signed_folders, extra_acl_dir=extra_acl_dir,
                                 ignore=ignore, threads=threads, check_top=check_top,
                                 progress=progress) as context:
                return context.verify(not_before, not_after)


def compare(a: PathArg, b: PathArg) -> VerifyResult:
    """Compares two manifests' bodies; see :meth:`ManifestContext.compare`."""
    with LOCK:
        with ManifestContext(".", a, "") as context:
            return context.compare(b)


__all__ = ["Entry", "VerifyResult", "ManifestContext", "verify", "compare"]
