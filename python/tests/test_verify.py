# SPDX-License-Identifier: Apache-2.0
"""Verifying folders: the sample, changed folders, options and misuse."""

from __future__ import annotations

import datetime as dt
import os
import shutil
from pathlib import Path
from typing import Callable, Dict, List

import pytest

import vesk2
from conftest import Sample, copy_sample, paths

SAMPLE_ENTRIES = ["app/", "app/run.sh", "app/settings.ini", "docs/", "docs/notes.txt", "docs/readme.txt"]
SIGNED_AT = dt.datetime(2026, 1, 1, tzinfo=dt.timezone.utc)


def test_the_sample_verifies(sample: Sample) -> None:
    result = sample.verify()
    assert (result.ok, result.code, result.name, result.message) == (True, 0, "VESK2_SUCCESS", "Success")
    assert result.time_of_signing == SIGNED_AT
    assert result.time_of_signing.utcoffset() == dt.timedelta(0)
    assert paths(result.valid, sample.folder) == SAMPLE_ENTRIES
    assert (result.invalid, result.missing, result.extra) == ([], [], [])
    assert all(isinstance(e, vesk2.Entry) and isinstance(e.path, str) for e in result.valid)
    assert result.check() is result


def change(folder: Path) -> None:
    with open(folder / "docs" / "notes.txt", "a") as f:
        f.write("one more line\n")


def remove(folder: Path) -> None:
    (folder / "app" / "run.sh").unlink()


def add(folder: Path) -> None:
    (folder / "docs" / "new.txt").write_text("not signed\n")


def add_top(folder: Path) -> None:
    (folder / "install.sh").write_text("not signed\n")


@pytest.mark.parametrize("edit, options, code, lists", [
    (change, {}, vesk2.ErrorCode.HASH_MISMATCH,
     {"invalid": ["docs/", "docs/notes.txt"], "missing": [], "extra": []}),
    (remove, {}, vesk2.ErrorCode.HASH_MISMATCH,
     {"invalid": ["app/"], "missing": ["app/run.sh"], "extra": []}),
    # Worker threads change nothing of the outcome.
    (change, {"threads": 4}, vesk2.ErrorCode.HASH_MISMATCH,
     {"invalid": ["docs/", "docs/notes.txt"], "missing": [], "extra": []}),
    (add, {}, vesk2.ErrorCode.SUCCESS,
     {"invalid": [], "missing": [], "extra": ["docs/", "docs/new.txt"]}),
    (add, {"fail_on_extra": True}, vesk2.ErrorCode.EXTRA_FILES,
     {"invalid": [], "missing": [], "extra": ["docs/", "docs/new.txt"]}),
    # Ignored names are relative to the folder and compared without regard to case.
    (add, {"fail_on_extra": True, "ignore": ["logs", "docs/NEW.TXT"]}, vesk2.ErrorCode.SUCCESS,
     {"invalid": [], "missing": [], "extra": []}),
    # Beside the signed subfolders: looked at only with check_top.
    (add_top, {"fail_on_extra": True}, vesk2.ErrorCode.SUCCESS,
     {"invalid": [], "missing": [], "extra": []}),
    (add_top, {"fail_on_extra": True, "check_top": True}, vesk2.ErrorCode.EXTRA_FILES,
     {"invalid": [], "missing": [], "extra": ["install.sh"]}),
], ids=["changed", "missing", "changed-on-threads", "extra", "extra-fails", "extra-ignored",
        "top-not-looked-at", "top-checked"])
def test_changes_land_in_their_lists(sample: Sample, edit: Callable[[Path], None], options: Dict[str, object],
                                     code: int, lists: Dict[str, List[str]]) -> None:
    edit(sample.folder)
    result = sample.verify(**options)
    assert result.code == code, result
    for name, expected in lists.items():
        assert paths(getattr(result, name), sample.folder) == expected, name
    listed = sum((paths(getattr(result, n), sample.folder) for n in ("valid", "invalid", "missing", "extra")), [])
    assert len(listed) == len(set(listed)), "an entry in two lists"


def truncate_manifest(s: Sample) -> None:
    s.manifest.write_bytes(s.manifest.read_bytes()[:-20])


@pytest.mark.parametrize("tag, prepare, code, error, cause", [
    ("(update)", lambda s: None, vesk2.ErrorCode.NOT_AUTHORIZED, vesk2.NotAuthorizedError,
     vesk2.Cause.TAG_NOT_GRANTED),
    ("(install)", lambda s: change(s.folder), vesk2.ErrorCode.HASH_MISMATCH, vesk2.TamperedError,
     vesk2.Cause.ENTRIES_DIFFER),
    ("(install)", lambda s: s.manifest.unlink(), vesk2.ErrorCode.OPEN_MANIFEST_FILE, vesk2.FileAccessError,
     vesk2.Cause.MANIFEST_MISSING),
    ("(install)", truncate_manifest, vesk2.ErrorCode.INVALID_DATA, vesk2.MalformedInputError,
     vesk2.Cause.MANIFEST_MALFORMED),
], ids=["not-authorized", "tampered", "no-manifest", "truncated-manifest"])
def test_outcomes_are_results_and_check_raises_their_family(sample: Sample, tag: str,
                                                           prepare: Callable[[Sample], None],
                                                           code: int, error: type, cause: int) -> None:
    prepare(sample)
    result = sample.verify(tag)
    assert (result.ok, bool(result), result.code) == (False, False, code), result
    # The library's account: its sentence is the message, its fields are the
    # result's attributes.
    assert result.failure is not None and result.cause == cause, result.failure
    assert result.message == result.failure.sentence == str(result) != result.name
    assert result.failure.cause_name == "VESK2_CAUSE_" + cause.name
    with pytest.raises(error) as caught:
        result.check()
    assert caught.value.code == code and caught.value.name == result.name
    assert isinstance(caught.value, vesk2.Vesk2Error)
    assert caught.value.failure == result.failure and caught.value.cause == cause
    assert str(caught.value) == caught.value.message == result.message


def test_account_of_a_change_names_each_kind_of_difference(sample: Sample) -> None:
    # A success has no account: its attributes are None.
    ok = sample.verify()
    assert ok and ok.failure is None and ok.cause is None and ok.message == "Success"
    change(sample.folder)
    remove(sample.folder)
    result = sample.verify()
    assert result.cause == vesk2.Cause.ENTRIES_DIFFER
    assert (result.changed_count, result.missing_count) == (1, 1)
    assert result.entry is not None and result.entry_kind in (vesk2.EntryKind.CHANGED, vesk2.EntryKind.MISSING)
    assert "changed" in result.message and "missing" in result.message


def test_tag_that_is_not_a_text_is_a_type_error(sample: Sample) -> None:
    for tag in (None, 3):
        with pytest.raises(TypeError):
            vesk2.verify(sample.folder, sample.manifest, tag)  # type: ignore[arg-type]
        with pytest.raises(TypeError):
            vesk2.ManifestContext(sample.folder, sample.manifest, tag)  # type: ignore[arg-type]


def test_not_authorized_tag_is_a_result_with_empty_lists(sample: Sample) -> None:
    result = sample.verify("(update)")
    assert result.code == 31 and result.name == "VESK2_ERR_NOT_AUTHORIZED"
    assert result.time_of_signing == SIGNED_AT
    assert (result.valid, result.invalid, result.missing, result.extra) == ([], [], [], [])


@pytest.mark.parametrize("call, error, code", [
    (lambda s: s.verify("(install"), vesk2.InvalidArgumentError, vesk2.ErrorCode.INVALID_S_EXPRESSION),
    (lambda s: s.verify(not_before=dt.datetime(2026, 1, 1)), vesk2.InvalidArgumentError,
     vesk2.ErrorCode.INVALID_PARAM),
    (lambda s: vesk2.verify(str(s.folder) + "\0x", s.manifest, "(install)"), vesk2.InvalidArgumentError,
     vesk2.ErrorCode.INVALID_PARAM),
    (lambda s: vesk2.verify(s.folder, s.manifest, "(install)", home="h" * 260), vesk2.InvalidArgumentError,
     vesk2.ErrorCode.INVALID_PARAM),
], ids=["unclosed-tag", "naive-time", "nul-in-path", "home-too-long"])
def test_misuse_raises(sample: Sample, call: Callable[[Sample], object], error: type, code: int) -> None:
    with pytest.raises(error) as caught:
        call(sample)
    assert caught.value.code == code
    assert isinstance(caught.value, ValueError)


def test_period_is_checked(sample: Sample) -> None:
    # The signer's certificate is valid 2025-01-01 to 2070-12-31.
    utc = dt.timezone.utc
    assert sample.verify(not_before=dt.datetime(2030, 1, 1, tzinfo=utc),
                         not_after=dt.datetime(2030, 1, 2, tzinfo=utc)).ok
    late = sample.verify(not_before=dt.datetime(2080, 1, 1, tzinfo=utc), not_after=dt.datetime(2080, 1, 2, tzinfo=utc))
    assert not late.ok and isinstance(vesk2.errors.error_for(late.code, ""), vesk2.NotAuthorizedError)
    # Seconds since 1970 work as well as aware datetimes of any zone.
    plus2 = dt.timezone(dt.timedelta(hours=2))
    assert sample.verify(not_before=int(dt.datetime(2030, 1, 1, tzinfo=utc).timestamp()),
                         not_after=dt.datetime(2030, 1, 1, 2, tzinfo=plus2)).ok


def test_context_options_as_methods_and_reuse(in_sample_store: Sample) -> None:
    s = in_sample_store
    add(s.folder)
    with vesk2.ManifestContext(s.folder, s.manifest, "(install)") as context:
        assert context.verify().code == 0
        context.fail_on_extra()
        assert context.verify().code == vesk2.ErrorCode.EXTRA_FILES
        context.ignore("docs/new.txt")
        assert context.verify().code == 0
        context.set_ignored(["app/run.sh", "app/settings.ini"])  # replaces docs/new.txt
        result = context.verify()
        assert result.code == vesk2.ErrorCode.EXTRA_FILES
        assert "app/run.sh" not in paths(result.valid, s.folder)
        context.set_extra_acl_directory(s.root)  # holds no ACL entries: nothing changes
        context.set_extra_acl_directory(None)
    assert context.closed
    context.close()  # a second close does nothing
    with pytest.raises(vesk2.InvalidArgumentError):
        context.verify()


def test_results_outlive_their_context(in_sample_store: Sample) -> None:
    s = in_sample_store
    context = vesk2.ManifestContext(s.folder, s.manifest, "(install)")
    result = context.verify()
    context.close()
    assert paths(result.valid, s.folder) == SAMPLE_ENTRIES


def test_compare(sample: Sample) -> None:
    same = vesk2.compare(sample.manifest, sample.manifest)
    assert same.ok and (same.invalid, same.missing, same.extra) == ([], [], [])
    assert sorted(e.path for e in same.valid) == ["app", "app/run.sh", "app/settings.ini", "docs",
                                                  "docs/notes.txt", "docs/readme.txt"]
    change(sample.folder)
    (sample.folder / "app" / "run.sh").unlink()
    add(sample.folder)
    other = sample.root / "other.manifest"
    sample.sign_folder(sample.folder, other)
    diff = vesk2.compare(sample.manifest, other)
    names = {n: sorted(e.path for e in getattr(diff, n)) for n in ("invalid", "missing", "extra")}
    assert "docs/notes.txt" in names["invalid"]
    assert "app/run.sh" in names["missing"]
    assert "docs/new.txt" in names["extra"]


NON_ASCII = ["Prüfung", "データ", "ελληνικά", "emoji-\U0001F600"]


def test_non_ascii_paths(tmp_path: Path) -> None:
    s = copy_sample(tmp_path / NON_ASCII[0] / NON_ASCII[1])
    folder = s.root / NON_ASCII[2]
    shutil.copytree(s.folder, folder)
    (folder / "docs" / f"{NON_ASCII[3]}.txt").write_text("ünïcødé\n", encoding="utf-8")
    (folder / NON_ASCII[1]).mkdir()
    (folder / NON_ASCII[1] / "é.txt").write_text("x\n")
    manifest = s.root / f"{NON_ASCII[2]}.manifest"
    s.sign_folder(folder, manifest)
    result = vesk2.verify(folder, manifest, "(install)", home=s.home, global_=s.global_)
    assert result.ok, result
    listed = paths(result.valid, folder)
    assert f"docs/{NON_ASCII[3]}.txt" in listed and f"{NON_ASCII[1]}/é.txt" in listed
    assert all(str(folder) in e.path for e in result.valid)
    # Bytes paths and path objects name the same files.
    assert vesk2.verify(str(folder).encode(), str(manifest), "(install)", home=s.home, global_=s.global_).ok

    (folder / NON_ASCII[1] / "é.txt").write_text("changed\n")
    changed = vesk2.verify(folder, manifest, "(install)", home=s.home, global_=s.global_)
    assert paths(changed.invalid, folder) == [f"{NON_ASCII[1]}/", f"{NON_ASCII[1]}/é.txt"]


def test_names_that_are_not_utf8(sample: Sample, tmp_path: Path) -> None:
    """Such names come back as os.fsdecode makes them, and go in the same way."""
    odd = os.path.join(os.fsencode(sample.folder / "docs"), b"odd\xff.txt")
    with open(odd, "w") as f:
        f.write("not signed\n")
    result = sample.verify()
    assert result.ok
    [entry] = [e for e in result.extra if not e.is_dir]
    assert os.fsencode(entry.path) == odd and "\udcff" in entry.path

    parent = os.path.join(os.fsencode(tmp_path), b"parent\xfe")
    os.mkdir(parent)
    folder = os.path.join(parent, b"sample")
    shutil.copytree(os.fsdecode(sample.folder), os.fsdecode(folder))
    for path in (folder, os.fsdecode(folder)):
        moved = vesk2.verify(path, sample.manifest, "(install)", home=sample.home, global_=sample.global_)
        assert moved.ok and len(moved.valid) == 5, moved  # docs/ holds the extra file
        assert all(os.path.exists(os.fsencode(e.path)) for e in moved.valid + moved.extra)


@pytest.mark.parametrize("threads", [1, 4])
def test_progress_counts_every_file_and_its_bytes(sample: Sample, threads: int) -> None:
    calls: List[tuple] = []
    result = sample.verify(threads=threads, progress=lambda files, size: calls.append((files, size)))
    assert result.ok
    files = [p for p in sample.folder.rglob("*") if p.is_file()]
    assert calls[-1] == (len(files), sum(p.stat().st_size for p in files))
    assert calls == sorted(calls) and len(set(c[0] for c in calls)) == len(calls)


def test_progress_failure_is_raised_after_the_verification_and_can_be_cleared(sample: Sample) -> None:
    calls: List[int] = []

    def fail(files: int, size: int) -> None:
        calls.append(files)
        raise KeyError("stop")

    with vesk2.directories(home=sample.home, global_=sample.global_):
        with vesk2.ManifestContext(sample.folder, sample.manifest, "(install)", progress=fail) as context:
            with pytest.raises(KeyError, match="stop"):
                context.verify()
            assert calls == [1]  # later calls skipped
            context.set_progress(None)
            assert context.verify().ok and calls == [1]
