# SPDX-License-Identifier: Apache-2.0
"""The table of causes (tests/causes/causes.json) through the binding and
through the vesk2 tool: each case's code, cause, fields and sentence, and
the tool's exit status (the case's "status", vesk2(1)) with the same sentence on
standard error and in its JSON. A case verifies a folder (VerifyManifest),
or a certificate or revocation-list file ("call": "cert verify", "crl
verify": the exports without a context, whose account is the thread's)."""

from __future__ import annotations

import datetime as dt
import json
import os
import subprocess
import sys
from pathlib import Path
from typing import Any, Dict, Iterator, List

import pytest

import vesk2
from conftest import REPO

TABLE = json.loads((REPO / "tests" / "causes" / "causes.json").read_text(encoding="utf-8"))["cases"]
BIN = Path(os.environ.get("VESK2_TEST_BIN", REPO / "build" / "bin"))

# The table's field names (the C record's) as the binding's attributes.
ATTRIBUTE = {"certNotBefore": "cert_not_before", "certNotAfter": "cert_not_after", "checkedFrom": "checked_from",
             "checkedUntil": "checked_until", "grantedTag": "granted_tag", "requestedTag": "requested_tag",
             "issuerKeyHash": "issuer_key_hash", "subjectKeyHash": "subject_key_hash", "crlTag": "crl_tag",
             "storePath": "store_path", "storeReason": "store_reason", "entryKind": "entry_kind",
             "changedCount": "changed_count", "missingCount": "missing_count", "extraCount": "extra_count",
             "unreadableCount": "unreadable_count", "fileSize": "file_size", "sizeLimit": "size_limit",
             "thresholdNeeded": "threshold_needed", "thresholdMet": "threshold_met"}


@pytest.fixture(scope="module")
def fixtures(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Path]:
    root = tmp_path_factory.mktemp("causes")
    subprocess.run([str(BIN / "vesk2-causes"), str(root)], check=True, stdout=subprocess.DEVNULL)
    yield root


def texts(value: Any, root: Path) -> Any:
    if isinstance(value, str):
        return value.replace("{root}", str(root)).replace("{sep}", os.sep)
    return value


def at(root: Path, relative: str) -> Path:
    return root.joinpath(*relative.split("/"))


def cases() -> List[Any]:
    return [pytest.param(c, id=c["name"], marks=[pytest.mark.skipif(
        sys.platform == "win32", reason="POSIX modes and file types")] if c.get("posixOnly") else [])
        for c in TABLE]


def seconds(value: Any) -> Any:
    if isinstance(value, dt.datetime):
        return int(value.timestamp())
    return None if value is None else int(value)


def through_the_binding(root: Path, case: Dict[str, Any]) -> Any:
    times = {"not_before": case.get("notBefore") or None, "not_after": case.get("notAfter") or None}
    call = case.get("call", "verify")
    if call == "verify":
        return vesk2.verify(at(root, case["folder"]), at(root, case["manifest"]), case["tag"],
                            home=root / "home", global_=at(root, case["global"]),
                            fail_on_extra=case.get("failOnExtra", False),
                            only_signed_folders=case.get("onlyFolders", False), threads=case.get("threads", 1),
                            **times)
    with vesk2.directories(home=root / "home", global_=at(root, case["global"])):
        if call == "cert verify":
            return vesk2.verify_certificate_file(at(root, case["file"]), case["tag"], **times)
        assert call == "crl verify"
        return vesk2.verify_crl_file(at(root, case["file"]), case.get("tag"), **times)


@pytest.mark.parametrize("case", cases())
def test_through_the_binding(fixtures: Path, case: Dict[str, Any]) -> None:
    result = through_the_binding(fixtures, case)
    assert result.code == case["code"], result
    if case["cause"] == "VESK2_CAUSE_NONE":
        assert result and result.failure is None
        return
    assert not result and result.failure is not None
    assert result.failure.cause_name == case["cause"]
    assert result.message == str(result) == texts(case["sentence"], fixtures)
    for name, expected in case["fields"].items():
        value = getattr(result, ATTRIBUTE.get(name, name))
        expected = texts(expected, fixtures)
        if name.startswith(("cert", "checked")):
            value = seconds(value) or 0
        assert value == expected, name
    with pytest.raises(vesk2.Vesk2Error) as caught:
        result.check()
    assert str(caught.value) == result.message and caught.value.cause == result.cause


def vesk2_tool(root: Path, case: Dict[str, Any], *more: str) -> "subprocess.CompletedProcess[str]":
    argv = [str(BIN / "vesk2"), "--home", str(root / "home"), "--global", str(at(root, case["global"])), *more]
    call = case.get("call", "verify")
    if call == "verify":
        argv += ["verify", str(at(root, case["folder"])), str(at(root, case["manifest"])), "--tag", case["tag"],
                 "-j", str(case.get("threads", 1))]
    else:
        # No time is checked unless the case gives a period, as the exports
        # are called with none.
        argv += call.split() + [str(at(root, case["file"]))]
        if "tag" in case:
            argv += ["--tag", case["tag"]]
        if not case.get("notBefore") and not case.get("notAfter"):
            argv.append("--any-time")
    for option, key in (("--not-before", "notBefore"), ("--not-after", "notAfter")):
        if case.get(key):
            argv += [option, dt.datetime.fromtimestamp(case[key], dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")]
    if case.get("failOnExtra"):
        argv.append("--fail-on-extra")
    if case.get("onlyFolders"):
        argv.append("--signed-folders-only")
    return subprocess.run(argv, capture_output=True, text=True, encoding="utf-8")


@pytest.mark.parametrize("case", cases())
def test_through_the_tool(fixtures: Path, case: Dict[str, Any]) -> None:
    status = case["status"]
    done = vesk2_tool(fixtures, case, "--json")
    assert done.returncode == status, done.stderr
    out = json.loads(done.stdout)
    assert out["code"] == case["code"]
    if status == 0:
        assert out["failure"] is None and out["reasons"] == []
        return
    sentence = texts(case["sentence"], fixtures)
    assert out["failure"]["cause"] == case["cause"]
    assert out["reasons"][0] == sentence
    # The text output says the same on standard error (after any message
    # the library prints itself), the cause on the result line.
    done = vesk2_tool(fixtures, case)
    assert done.returncode == status
    said = [line for line in done.stderr.splitlines() if line.startswith("vesk2: ")]
    assert said[0] == "vesk2: " + sentence
    assert done.stdout.splitlines()[0].endswith("(" + case["cause"] + ")")
