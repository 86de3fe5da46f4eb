# SPDX-License-Identifier: Apache-2.0
"""Everything the library hands out is released through its export, once.

A ledger wraps the exports that hand out and release lists, contexts and
records: a release of something not handed out (a double free, or a list the
context owns) fails at once, and whatever is still held at the end is a
leak. The sanitizer run of this suite checks the same on the real heap.
"""

from __future__ import annotations

import ctypes
import gc
from typing import Any, Iterator, Set

import pytest

import vesk2
from conftest import Sample, run_python

HANDS_OUT = {"CreateManifestContext": "context", "Vesk2CertRead": "certs", "Vesk2CrlRead": "crl",
             "Vesk2CrlFindA": "crl"}
RELEASES = {"DeleteManifestContext": "context", "Vesk2CertFree": "certs", "Vesk2CrlFree": "crl",
            "FreeFileItemList": "list"}


def address(value: Any) -> int:
    return ctypes.cast(value, ctypes.c_void_p).value or 0


class Ledger:
    def __init__(self) -> None:
        self.held: Set[tuple] = set()
        self.handed = 0

    def take(self, kind: str, where: int) -> None:
        if where:
            assert (kind, where) not in self.held
            self.held.add((kind, where))
            self.handed += 1

    def give(self, kind: str, where: int) -> None:
        if where:
            assert (kind, where) in self.held, f"{kind} at {where:#x} released but not held"
            self.held.remove((kind, where))


@pytest.fixture
def ledger(monkeypatch: pytest.MonkeyPatch) -> Iterator[Ledger]:
    gc.collect()  # finalizers of earlier tests run before the wrapping
    lib = vesk2._library.lib()
    book = Ledger()

    def out_wrapper(name: str, kind: str) -> Any:
        original = getattr(lib, name)

        def call(out: Any, *args: Any) -> int:
            code = original(out, *args)
            book.take(kind, address(out._obj))
            return code
        return call

    def release_wrapper(name: str, kind: str) -> Any:
        original = getattr(lib, name)

        def call(what: Any) -> Any:
            book.give(kind, address(what) if not isinstance(what, int) else what)
            return original(what)
        return call

    find = lib.CertFind

    def cert_find(folder: Any) -> Any:
        first = find(folder)
        book.take("list", address(first))
        return first

    for name, kind in HANDS_OUT.items():
        monkeypatch.setattr(lib, name, out_wrapper(name, kind))
    for name, kind in RELEASES.items():
        monkeypatch.setattr(lib, name, release_wrapper(name, kind))
    monkeypatch.setattr(lib, "CertFind", cert_find)
    yield book
    gc.collect()
    assert book.held == set(), "handed out and never released"


def test_everything_is_released_once(ledger: Ledger, in_sample_store: Sample) -> None:
    s = in_sample_store
    # Closed by `with`, by close() (twice), by the finalizer of a dropped object.
    with vesk2.ManifestContext(s.folder, s.manifest, "(install)") as context:
        context.verify()
        context.verify()  # the lists of the first verification belong to the context
    context = vesk2.ManifestContext(s.folder, s.manifest, "(install)")
    context.close()
    context.close()
    vesk2.ManifestContext(s.folder, s.manifest, "(install)").verify()
    assert vesk2.verify(s.folder, s.manifest, "(install)").ok
    assert vesk2.compare(s.manifest, s.manifest).ok

    with vesk2.read_certificates("signer") as certs:
        certs.verify("(install)")
    certs = vesk2.read_certificates("signer")
    del certs
    with vesk2.read_crl("(revoke updates)"):
        pass
    vesk2.find_crl("(revoke updates)").verify()
    assert vesk2.find_certificates() == ["signer.cert"]
    assert vesk2.find_certificates(s.root) == []
    # Failures hand nothing out.
    with pytest.raises(vesk2.InvalidArgumentError):
        vesk2.ManifestContext(s.folder, s.manifest, "(install")
    with pytest.raises(vesk2.FileAccessError):
        vesk2.read_crl(s.root / "none.crl")
    with pytest.raises(RuntimeError):
        with vesk2.ManifestContext(s.folder, s.manifest, "(install)"):
            raise RuntimeError
    gc.collect()
    assert ledger.handed == 11  # five contexts, two certificate lists, two lists, two revocation lists


def test_objects_alive_at_exit_are_released(in_sample_store: Sample) -> None:
    """Finalizers also run at interpreter exit (the sanitizer run sees leaks)."""
    s = in_sample_store
    code = (
        "import vesk2\n"
        f"vesk2.set_home_directory({str(s.home)!r}); vesk2.set_global_directory({str(s.global_)!r})\n"
        f"keep = [vesk2.ManifestContext({str(s.folder)!r}, {str(s.manifest)!r}, '(install)'),\n"
        "        vesk2.read_certificates('signer'), vesk2.find_crl('(revoke updates)')]\n"
        "keep[0].verify()\n"
        "released = []\n"
        "lib = vesk2._library.lib()\n"
        "for name in ('DeleteManifestContext', 'Vesk2CertFree', 'Vesk2CrlFree'):\n"
        "    original = getattr(lib, name)\n"
        "    setattr(lib, name, lambda p, o=original, n=name: (print(n, flush=True), o(p))[1])\n"
    )
    assert sorted(run_python(code).split()) == ["DeleteManifestContext", "Vesk2CertFree", "Vesk2CrlFree"]
