# SPDX-License-Identifier: Apache-2.0
"""Certificate files and revocation lists, on fixtures made with vesk2-sign."""

from __future__ import annotations

import dataclasses
import datetime as dt
from pathlib import Path
from typing import Optional

import pytest

import vesk2
from conftest import REPO, Sample, sign

UTC = dt.timezone.utc
RSA = ("--sig-alg", "rsa-1.5")


def day(text: str) -> dt.datetime:
    return dt.datetime.fromisoformat(text).replace(tzinfo=UTC)


@dataclasses.dataclass
class Pki:
    sample: Sample
    folder: Path  # the certificate files made here
    chain: Path  # leaf <- signer <- root, two certificates
    retired: Path  # root grants the revoked key


@pytest.fixture
def pki(in_sample_store: Sample, tmp_path: Path) -> Pki:
    s = in_sample_store
    keys, leaf_key = s.keys, REPO / "tests" / "data" / "keys" / "rsa1.pem.pub"
    folder = tmp_path / "certs"
    folder.mkdir()
    work = tmp_path / "work"
    work.mkdir()
    sign("cert", "--sign-key", keys / "signer.pem", *RSA, "--subject-key", leaf_key,
         "--tag", "(install (folder x))", "--not-before", "2025-01-01", "--not-after", "2060-01-01",
         "--out", work / "leaf.cert")
    sign("cert", "--sign-key", keys / "root.pem", *RSA, "--subject-key", keys / "signer.pem.pub", "--propagate",
         "--tag", "(install)", "--not-before", "2025-01-01", "--not-after", "2070-12-31",
         "--out", work / "signer.cert")
    sign("certfile", "--cert", work / "leaf.cert", "--owner", "Leaf Owner",
         "--cert", work / "signer.cert", "--owner", "Signer Owner", "--out", folder / "chain.cert")
    sign("cert", "--sign-key", keys / "root.pem", *RSA, "--subject-key", keys / "retired.pem.pub",
         "--tag", "(install)", "--not-before", "2025-01-01", "--not-after", "2070-12-31",
         "--revocation-tag", "(revoke updates)", "--out", work / "retired.cert")
    sign("certfile", "--cert", work / "retired.cert", "--owner", "Retired", "--out", folder / "retired.cert")
    return Pki(s, folder, folder / "chain.cert", folder / "retired.cert")


def test_certificate_records_by_bare_name(in_sample_store: Sample) -> None:
    with vesk2.read_certificates("signer") as certs:  # HOME/cert/signer.cert
        assert len(certs) == 1
        c = certs[0]
        assert (c.tag, c.owner, c.propagate) == ("(install)", "Sample Signer", False)
        assert (c.not_before, c.not_after) == (day("2025-01-01"), day("2070-12-31"))
        assert c.public_key is not None and c.public_key[:2] == b"0\x82"  # DER SubjectPublicKeyInfo
        assert c.signature.startswith(b"(hash sha256 ") and len(c.signature) == len(b"(hash sha256 )") + 32
        assert certs.verify(c.tag).ok


def test_a_chain_gives_one_record_per_certificate(pki: Pki) -> None:
    certs = vesk2.read_certificates(pki.chain)
    assert [(c.tag, c.owner, c.propagate) for c in certs.certificates] == [
        ("(install (folder x))", "Leaf Owner", False), ("(install)", "Signer Owner", True)]
    assert certs[0].public_key != certs[1].public_key
    # The first record's tag goes back unchanged.
    assert certs.verify(certs[0].tag).ok
    certs.close()
    certs.close()
    with pytest.raises(vesk2.InvalidArgumentError):
        certs.verify("(install (folder x))")


@pytest.mark.parametrize("which, tag, period, code, error", [
    ("chain", "(install (folder x))", (None, None), vesk2.ErrorCode.SUCCESS, None),
    ("chain", "(install (folder x))", ("2030-01-01", "2030-01-02"), vesk2.ErrorCode.SUCCESS, None),
    ("chain", "(update)", (None, None), None, vesk2.NotAuthorizedError),
    ("chain", "(install (folder x))", ("2065-01-01", "2065-01-02"), None, vesk2.NotAuthorizedError),  # leaf expired
    ("retired", "(install)", (None, None), vesk2.ErrorCode.CERT_REVOKED, vesk2.RevokedError),
])
def test_certificate_verification(pki: Pki, which: str, tag: str, period: tuple, code: Optional[int],
                                  error: Optional[type]) -> None:
    path = pki.chain if which == "chain" else pki.retired
    times = [day(t) if t else None for t in period]
    with vesk2.read_certificates(path) as certs:
        status = certs.verify(tag, *times)
    assert vesk2.verify_certificate_file(path, tag, *times) == status
    if code is not None:
        assert status.code == code, status
    if error is None:
        assert status.ok and status.check() is status
    else:
        assert not status.ok
        with pytest.raises(error):
            status.check()


@pytest.mark.parametrize("content, error", [
    (None, vesk2.FileAccessError),
    (b"(8:sequence(3:abc))", vesk2.MalformedInputError),
    ((REPO / "examples/store/home/cert/signer.cert").read_bytes()[:-5], vesk2.MalformedInputError),
], ids=["missing", "not-a-certificate", "truncated"])
def test_unreadable_certificate_files_raise(tmp_path: Path, content: Optional[bytes], error: type) -> None:
    path = tmp_path / "x.cert"
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(error):
        vesk2.read_certificates(path)
    assert not vesk2.verify_certificate_file(path, "(install)").ok  # an outcome, not an exception


def test_a_file_without_certificates(tmp_path: Path) -> None:
    (tmp_path / "empty.cert").write_bytes(b"(8:sequence)")
    with vesk2.read_certificates(tmp_path / "empty.cert") as certs:
        assert certs.certificates == ()
        with pytest.raises(vesk2.InvalidArgumentError):
            certs.verify("(install)")


def test_find_certificates(pki: Pki, tmp_path: Path) -> None:
    assert vesk2.find_certificates() == ["signer.cert"]  # the home store
    assert sorted(vesk2.find_certificates(pki.folder)) == ["chain.cert", "retired.cert"]
    (tmp_path / "none").mkdir()
    assert vesk2.find_certificates(tmp_path / "none") == []


STORED = "(revoke updates)"


@pytest.mark.parametrize("tag, period, code", [
    (None, (None, None), vesk2.ErrorCode.SUCCESS),
    (STORED, (None, None), vesk2.ErrorCode.SUCCESS),
    ("(revoke  updates)", (None, None), vesk2.ErrorCode.NOT_AUTHORIZED),  # compared byte for byte
    (None, ("2020-01-01", "2020-06-01"), vesk2.ErrorCode.NOT_AFTER),  # ends before the list begins
    (None, ("2080-01-01", "2080-06-01"), vesk2.ErrorCode.NOT_BEFORE),  # begins after it ends
    (None, (None, "2020-06-01"), vesk2.ErrorCode.SUCCESS),  # one time only: no period check
])
def test_revocation_list_verification(in_sample_store: Sample, tag: Optional[str], period: tuple,
                                      code: int) -> None:
    times = [day(t) if t else None for t in period]
    with vesk2.read_crl(STORED) as crl:  # GLOBAL/cert/(revoke updates).crl
        assert crl.info == vesk2.CrlInfo(day("2025-01-01"), day("2070-12-31"), STORED)
        assert crl.verify(tag, *times).code == code
    path = in_sample_store.global_ / "cert" / f"{STORED}.crl"
    assert vesk2.verify_crl_file(path, tag, *times).code == code


def test_find_crl(in_sample_store: Sample) -> None:
    with vesk2.find_crl(STORED) as crl:
        assert (crl.tag, crl.not_before, crl.not_after) == (STORED, day("2025-01-01"), day("2070-12-31"))
        assert crl.verify().ok
    with pytest.raises(vesk2.FileAccessError) as caught:
        vesk2.find_crl("(revoke other)")
    assert caught.value.code == vesk2.ErrorCode.ACL_ENTRY_NOT_FOUND
    with pytest.raises(vesk2.FileAccessError):
        vesk2.read_crl(in_sample_store.root / "nothing.crl")


def test_a_list_of_an_untrusted_authority_does_not_verify(in_sample_store: Sample, tmp_path: Path) -> None:
    path = tmp_path / "rogue.crl"
    sign("crl", "--key", in_sample_store.keys / "signer.pem", *RSA, "--tag", STORED,
         "--not-before", "2025-01-01", "--not-after", "2070-12-31", "--out", path)
    status = vesk2.verify_crl_file(path)
    assert not status.ok
    with vesk2.read_crl(path) as crl:
        assert crl.verify() == status


def test_import_crls(in_sample_store: Sample, tmp_path: Path) -> None:
    incoming = tmp_path / "incoming"
    incoming.mkdir()
    sign("crl", "--key", in_sample_store.keys / "root.pem", *RSA, "--tag", STORED,
         "--not-before", "2025-06-01", "--not-after", "2080-12-31",
         "--revoke-key", in_sample_store.keys / "retired.pem.pub", "--store", incoming)
    vesk2.import_crls(incoming)
    with vesk2.find_crl(STORED) as crl:
        assert crl.not_after == day("2080-12-31")
    (tmp_path / "empty").mkdir()
    with pytest.raises(vesk2.FileAccessError) as caught:
        vesk2.import_crls(tmp_path / "empty")
    assert caught.value.code == vesk2.ErrorCode.FILE_NOT_FOUND
