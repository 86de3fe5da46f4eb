# SPDX-License-Identifier: Apache-2.0
"""Finding and loading libvesk2, and the ctypes declarations of its exports.

The library is looked for, in this order:

1. an explicit path given to :func:`load_library`;
2. the ``VESK2_LIBRARY`` environment variable (a file path);
3. the package's own folder: the copy a platform wheel carries beside these
   modules (with the crypto module, which the library finds beside itself);
4. the installed prefix: the library folder recorded in ``_install.py`` when
   the package was installed together with the library (``cmake --install``),
   then the library folders of the prefix the package itself lies under;
5. the system search path (``libvesk2.so.1``, then ``libvesk2.so``; ``vesk2.dll``
   on Windows).

Loading happens at the first call that needs the library, so ``import vesk2``
works without it.
"""

from __future__ import annotations

import ctypes
import importlib
import os
import sys
import threading
from pathlib import Path
from typing import Any, List, Optional, Sequence, Tuple, Union

from . import errors

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

if sys.platform == "win32":
    _FILE_NAMES: Tuple[str, ...] = ("vesk2.dll",)
else:
    # The versioned name first: once the library carries a SONAME, the bare
    # name is only a development link and may be missing.
    _FILE_NAMES = ("libvesk2.so.1", "libvesk2.so")

c_u32 = ctypes.c_uint32
c_i32 = ctypes.c_int32
c_i64 = ctypes.c_int64
c_char_p = ctypes.c_char_p
c_void_p = ctypes.c_void_p
c_u16_p = ctypes.POINTER(ctypes.c_uint16)


class FileItem(ctypes.Structure):
    """struct FileItem of vesk2.h (48 bytes)."""


FileItem._fields_ = [
    ("name", c_u16_p),
    ("reservedWide", c_u16_p),
    ("nameUtf8", c_void_p),
    ("reservedNarrow", c_void_p),
    ("next", ctypes.POINTER(FileItem)),
    ("size", c_u32),
    ("isDirectory", c_u32),
]


class CertRecord(ctypes.Structure):
    """struct Vesk2CertRecord of vesk2.h (96 bytes)."""


CertRecord._fields_ = [
    ("size", c_u32),
    ("sequence", c_void_p),
    ("notBefore", c_i64),
    ("notAfter", c_i64),
    ("tag", c_void_p),
    ("owner", c_void_p),
    ("publicKey", c_void_p),
    ("publicKeyLength", c_u32),
    ("signature", c_void_p),
    ("signatureLength", c_u32),
    ("next", ctypes.POINTER(CertRecord)),
    ("propagate", c_u32),
]


class CrlRecord(ctypes.Structure):
    """struct Vesk2CrlRecord of vesk2.h (40 bytes)."""

    _fields_ = [
        ("size", c_u32),
        ("sequence", c_void_p),
        ("notBefore", c_i64),
        ("notAfter", c_i64),
        ("tag", c_void_p),
    ]


class FailureRecordA(ctypes.Structure):
    """struct Vesk2FailureA of vesk2.h: the failure account with UTF-8 texts."""

    _fields_ = [
        ("size", c_u32),
        ("code", c_u32),
        ("cause", c_u32),
        ("position", c_i32),
        ("sentence", c_void_p),
        ("subjectKeyHash", c_void_p),
        ("issuerKeyHash", c_void_p),
        ("certNotBefore", c_i64),
        ("certNotAfter", c_i64),
        ("checkedFrom", c_i64),
        ("checkedUntil", c_i64),
        ("requestedTag", c_void_p),
        ("grantedTag", c_void_p),
        ("crlTag", c_void_p),
        ("path", c_void_p),
        ("storePath", c_void_p),
        ("storeReason", c_u32),
        ("entryKind", c_u32),
        ("entry", c_void_p),
        ("changedCount", ctypes.c_uint64),
        ("missingCount", ctypes.c_uint64),
        ("extraCount", ctypes.c_uint64),
        ("unreadableCount", ctypes.c_uint64),
        ("fileSize", ctypes.c_uint64),
        ("sizeLimit", ctypes.c_uint64),
        ("thresholdNeeded", c_u32),
        ("thresholdMet", c_u32),
    ]

# Vesk2ProgressCallback: (user, files done, bytes done).
ProgressCallback = ctypes.CFUNCTYPE(None, c_void_p, ctypes.c_uint64, ctypes.c_uint64)

FileItemP = ctypes.POINTER(FileItem)
FailureRecordP = ctypes.POINTER(FailureRecordA)
CertRecordP = ctypes.POINTER(CertRecord)
CrlRecordP = ctypes.POINTER(CrlRecord)

# Every export: name, result type, argument types. char16_t texts are passed
# as pointers to 16-bit units, narrow texts as char pointers, handles as
# void pointers (the manifest context is opaque).
EXPORTS: Sequence[Tuple[str, Any, Sequence[Any]]] = (
    ("Vesk2ErrorMessage", c_u16_p, (c_i32,)),
    ("Vesk2VersionNumber", c_u32, ()),
    ("Vesk2VersionExtra", c_u16_p, ()),
    ("Vesk2VersionExtraA", c_char_p, ()),
    ("Vesk2Free", None, (c_void_p,)),
    ("Vesk2WideToAscii", c_void_p, (c_u16_p, c_u32, ctypes.POINTER(c_u32))),
    ("Vesk2AsciiToWide", c_u16_p, (c_char_p, c_u32, ctypes.POINTER(c_u32))),
    ("Vesk2DoNothing", None, ()),
    ("FreeFileItemList", c_u32, (FileItemP,)),
    ("CheckCustomPath", c_u32, (c_u16_p,)),
    ("Vesk2Init", c_u32, (ctypes.POINTER(c_void_p), ctypes.c_uint64)),
    ("Vesk2FreeContext", c_u32, (c_void_p,)),
    ("Vesk2GetTelemetry", c_char_p, ()),
    ("Vesk2HomeDirectory", c_u32, (c_u16_p,)),
    ("Vesk2HomeDirectoryA", c_u32, (c_char_p,)),
    ("Vesk2GlobalDirectory", c_u32, (c_u16_p,)),
    ("Vesk2GlobalDirectoryA", c_u32, (c_char_p,)),
    ("CreateManifestContext", c_u32, (ctypes.POINTER(c_void_p), c_u16_p, c_u16_p, c_char_p)),
    ("CreateManifestContextA", c_u32, (ctypes.POINTER(c_void_p), c_char_p, c_char_p, c_char_p)),
    ("DeleteManifestContext", None, (c_void_p,)),
    ("FailOnExtraEntries", None, (c_void_p,)),
    ("CheckTopFolder", None, (c_void_p,)),
    ("AllowOnlySignedFolders", None, (c_void_p,)),
    ("SetVerifyThreads", None, (c_void_p, c_u32)),
    ("SetProgressCallback", c_u32, (c_void_p, ProgressCallback, c_void_p)),
    ("SetExtraAclDirectory", None, (c_void_p, c_u16_p)),
    ("SetExtraAclDirectoryA", None, (c_void_p, c_char_p)),
    ("SetIgnoredEntries", None, (c_void_p, FileItemP)),
    ("AddIgnoredEntry", None, (c_void_p, c_u16_p)),
    ("AddIgnoredEntryA", None, (c_void_p, c_char_p)),
    ("VerifyManifest", c_u32, (c_void_p, c_i64, c_i64)),
    ("CompareManifest", c_u32, (c_void_p, c_u16_p)),
    ("CompareManifestA", c_u32, (c_void_p, c_char_p)),
    ("GetTimeOfSigning", c_i64, (c_void_p,)),
    ("GetValidEntries", FileItemP, (c_void_p,)),
    ("GetInvalidEntries", FileItemP, (c_void_p,)),
    ("GetMissingEntries", FileItemP, (c_void_p,)),
    ("GetExtraEntries", FileItemP, (c_void_p,)),
    ("Vesk2CertRead", c_u32, (ctypes.POINTER(CertRecordP), c_u16_p)),
    ("Vesk2CertReadA", c_u32, (ctypes.POINTER(CertRecordP), c_char_p)),
    ("Vesk2CertReadCtx", c_u32, (ctypes.POINTER(CertRecordP), c_u16_p, c_void_p)),
    ("Vesk2CertReadCtxA", c_u32, (ctypes.POINTER(CertRecordP), c_char_p, c_void_p)),
    ("Vesk2CertFree", c_u32, (CertRecordP,)),
    ("Vesk2CertVerify", c_u32, (CertRecordP, c_char_p, c_i64, c_i64)),
    ("Vesk2CertVerifyFile", c_u32, (c_u16_p, c_char_p, c_i64, c_i64)),
    ("Vesk2CertVerifyFileA", c_u32, (c_char_p, c_char_p, c_i64, c_i64)),
    ("CertFind", FileItemP, (c_u16_p,)),
    ("CertFindA", FileItemP, (c_char_p,)),
    ("Vesk2CrlRead", c_u32, (ctypes.POINTER(CrlRecordP), c_u16_p, c_void_p)),
    ("Vesk2CrlReadA", c_u32, (ctypes.POINTER(CrlRecordP), c_char_p, c_void_p)),
    ("Vesk2CrlFindA", c_u32, (ctypes.POINTER(CrlRecordP), c_char_p, c_void_p)),
    ("Vesk2CrlFree", c_u32, (CrlRecordP,)),
    ("Vesk2CrlVerify", c_u32, (CrlRecordP, c_char_p, c_i64, c_i64)),
    ("Vesk2CrlVerifyFile", c_u32, (c_u16_p, c_char_p, c_i64, c_i64, c_void_p)),
    ("Vesk2CrlVerifyFileA", c_u32, (c_char_p, c_char_p, c_i64, c_i64, c_void_p)),
    ("Vesk2CrlImport", c_u32, (c_u16_p, c_void_p)),
    ("Vesk2CrlImportA", c_u32, (c_char_p, c_void_p)),
    ("Vesk2ImportCrls", c_u32, (c_u16_p,)),
    ("Vesk2ImportCrlsA", c_u32, (c_char_p,)),
    ("Vesk2ManifestFailureA", c_u32, (c_void_p, ctypes.POINTER(FailureRecordP))),
    ("Vesk2LastFailureA", c_u32, (ctypes.POINTER(FailureRecordP),)),
    ("Vesk2FreeFailureA", None, (FailureRecordP,)),
    ("Vesk2CauseNameA", c_char_p, (c_u32,)),
)

# One lock for every call that touches a manifest context, a record or the
# library's process-wide state (store directories, telemetry record,
# revocation-list store). The library takes no locks: a context belongs to
# one thread at a time, and verifications, directory changes and telemetry
# reads must be serialized. Re-entrant, so that a caller holding it (as
# `directories()` does) can still verify.
LOCK = threading.RLock()

_loaded: Optional[ctypes.CDLL] = None
_loaded_path: Optional[str] = None


def _candidates() -> List[str]:
    """The places searched after an explicit path, in order."""
    found: List[str] = []
    env = os.environ.get("VESK2_LIBRARY")
    if env:
        found.append(env)
    # A wheel that carries the library: first of the places searched, so
    # that the package uses the library it was built with.
    here = Path(__file__).resolve().parent
    for name in _FILE_NAMES:
        found.append(str(here / name))
    for folder in _prefix_folders():
        for name in _FILE_NAMES:
            found.append(str(Path(folder) / name))
    # Bare names: the dynamic loader's own search path.
    found.extend(_FILE_NAMES)
    return found


def _prefix_folders() -> List[str]:
    """Library folders of the installed prefix."""
    folders: List[str] = []
    try:
        # Written by `cmake --install` or the pip build; absent in the source tree.
        recorded = importlib.import_module(f"{__package__}._install")
    except ImportError:
        pass
    else:
        libdir = getattr(recorded, "LIBDIR", None)
        if libdir:
            folders.append(str(libdir))
    # PREFIX/lib/python3.X/site-packages/vesk2, PREFIX/lib/python3/dist-packages/vesk2,
    # PREFIX/Lib/site-packages/vesk2 (Windows): the library lies in PREFIX's
    # library folder (bin on Windows).
    site = Path(__file__).resolve().parent.parent
    if site.name in ("site-packages", "dist-packages"):
        multiarch = getattr(sys.implementation, "_multiarch", None)
        for prefix in (site.parent.parent, site.parent.parent.parent):
            for sub in ("lib", "lib64", "bin") + ((f"lib/{multiarch}",) if multiarch else ()):
                folders.append(str(prefix / sub))
    return folders


def _declare(lib: ctypes.CDLL) -> None:
    for name, restype, argtypes in EXPORTS:
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = list(argtypes)


def load_library(path: Optional[PathArg] = None) -> ctypes.CDLL:
    """Loads libvesk2 and declares its exports; returns the loaded library.

    With a path, exactly that file is loaded (and replaces any library loaded
    before by this package); without one, the first library found in the
    search order of this module's description is loaded once and kept.
    Raises :class:`vesk2.LibraryNotFoundError` when none can be loaded.
    """
    global _loaded, _loaded_path
    with LOCK:
        if path is None and _loaded is not None:
            return _loaded
        tried: List[str] = []
        names = [os.fsdecode(path)] if path is not None else _candidates()
        for name in names:
            is_file = os.sep in name or (os.altsep is not None and os.altsep in name)
            if is_file and not os.path.exists(name):
                tried.append(f"{name}: no such file")
                continue
            try:
                lib = ctypes.CDLL(name)
            except OSError as e:
                tried.append(f"{name}: {e}")
                continue
            try:
                _declare(lib)
            except AttributeError as e:
                tried.append(f"{name}: {e}")
                continue
            _loaded, _loaded_path = lib, name
            return lib
        raise errors.LibraryNotFoundError("libvesk2 could not be loaded; tried " + "; ".join(tried))


def lib() -> ctypes.CDLL:
    """The loaded library, loading it on first use."""
    return _loaded if _loaded is not None else load_library()


def library_path() -> Optional[str]:
    """The path or name the library was loaded from, or None before loading."""
    return _loaded_path


# ---- Text ------------------------------------------------------------------


def narrow(text: Union[str, bytes]) -> bytes:
    """UTF-8 bytes of a tag or other narrow text.

    Texts that came out of the library decode with surrogate escapes, so they
    go back byte for byte. Anything but str or bytes (None included) is a
    TypeError.
    """
    if not isinstance(text, (str, bytes)):
        raise TypeError(f"a text (str or bytes) is needed, not {type(text).__name__}")
    data = text if isinstance(text, bytes) else text.encode("utf-8", "surrogateescape")
    if b"\0" in data:
        raise errors.InvalidArgumentError("text holds a NUL character", code=errors.ErrorCode.INVALID_PARAM)
    return data


def wide_path(path: PathArg) -> "ctypes.Array[ctypes.c_uint16]":
    """A path as the library's UTF-16 forms take it.

    Bytes of a name that are not UTF-8 travel as the units 0xDC80..0xDCFF,
    which is both how the library hands such names out and how Python
    decodes them (os.fsdecode), so every path Python can open reaches the
    library unchanged.
    """
    text = os.fsdecode(path)
    if "\0" in text:
        raise errors.InvalidArgumentError(f"path holds a NUL character: {path!r}", code=errors.ErrorCode.INVALID_PARAM)
    return wide(text)


def wide(text: str) -> "ctypes.Array[ctypes.c_uint16]":
    """A NUL-terminated UTF-16 copy of a text (lone surrogates kept as units)."""
    data = text.encode("utf-16-le", "surrogatepass")
    return (ctypes.c_uint16 * (len(data) // 2 + 1)).from_buffer_copy(data + b"\0\0")


def wide_units(text: str) -> int:
    """The number of UTF-16 units of a text."""
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def read_wide(pointer: Any, errors: str = "replace") -> str:
    """The UTF-16 text at a pointer (up to its NUL); '' for NULL."""
    if not pointer:
        return ""
    # A cast keeps the source alive through the result, which makes each
    # cast along a FileItem list dearer than the last: a pointer of the
    # right type is used as it is.
    units = pointer if isinstance(pointer, c_u16_p) else ctypes.cast(pointer, c_u16_p)
    n = 0
    while units[n]:
        n += 1
    return ctypes.string_at(units, 2 * n).decode("utf-16-le", errors)


def read_narrow(address: Optional[int]) -> Optional[str]:
    """The UTF-8 text at an address, or None for NULL."""
    if not address:
        return None
    return ctypes.string_at(address).decode("utf-8", "surrogateescape")


def read_file_items(first: Any) -> List[Tuple[str, bool]]:
    """(name, is folder) of each item of a FileItem list, in list order.

    The UTF-16 name is read: it keeps a name's bytes that are not UTF-8 as
    lone surrogates (the UTF-8 copy has U+FFFD there), which os.fsencode
    turns back into the bytes on disk.
    """
    items: List[Tuple[str, bool]] = []
    node = first
    while node:
        item = node.contents
        if item.name:
            name = read_wide(item.name, "surrogatepass")
        else:
            name = read_narrow(item.nameUtf8) or ""
        items.append((name, bool(item.isDirectory)))
        node = item.next
    return items
