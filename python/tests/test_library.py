# SPDX-License-Identifier: Apache-2.0
"""Loading the library, codes and names, version, telemetry, directories, threads."""

from __future__ import annotations

import os
import re
import shutil
import sys
import threading
from pathlib import Path
from typing import List

import pytest

import vesk2
from conftest import LIBRARY, REPO, Sample, copy_sample, run_python



def place_library(folder: Path, name: str) -> Path:
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).symlink_to(LIBRARY.resolve())
    return folder / name


def copy_package(site: Path) -> Path:
    shutil.copytree(REPO / "python" / "vesk2", site / "vesk2", ignore=shutil.ignore_patterns("__pycache__"))
    return site


PRINT_PATH = "import vesk2; vesk2.library_version(); print(vesk2.library_path())"


def test_explicit_path_comes_first(tmp_path: Path) -> None:
    explicit = place_library(tmp_path / "explicit", "libvesk2.so")
    env_lib = place_library(tmp_path / "env", "libvesk2.so")
    out = run_python(f"import vesk2; vesk2.load_library({str(explicit)!r}); {PRINT_PATH}",
                     {"VESK2_LIBRARY": str(env_lib)})
    assert out == str(explicit)


def test_environment_variable(tmp_path: Path) -> None:
    env_lib = place_library(tmp_path / "env", "libvesk2.so")
    place_library(tmp_path / "system", "libvesk2.so.1")
    out = run_python(PRINT_PATH, {"VESK2_LIBRARY": str(env_lib), "LD_LIBRARY_PATH": str(tmp_path / "system")})
    assert out == str(env_lib)


@pytest.mark.parametrize("layout", ["lib/python3/dist-packages", "lib/python3.11/site-packages"])
def test_installed_prefix(tmp_path: Path, layout: str) -> None:
    prefix = tmp_path / "prefix"
    site = copy_package(prefix / layout)
    lib = place_library(prefix / "lib", "libvesk2.so.1")
    place_library(tmp_path / "system", "libvesk2.so.1")
    out = run_python(PRINT_PATH, {"VESK2_LIBRARY": None, "LD_LIBRARY_PATH": str(tmp_path / "system")},
                     pythonpath=site)
    assert out == str(lib)


def test_recorded_library_folder(tmp_path: Path) -> None:
    site = copy_package(tmp_path / "site")
    lib = place_library(tmp_path / "libdir", "libvesk2.so")
    (site / "vesk2" / "_install.py").write_text(f"LIBDIR = {str(tmp_path / 'libdir')!r}\n")
    assert run_python(PRINT_PATH, {"VESK2_LIBRARY": None}, pythonpath=site) == str(lib)


def test_system_search_path_after_a_wrong_variable(tmp_path: Path) -> None:
    place_library(tmp_path / "system", "libvesk2.so.1")
    out = run_python(PRINT_PATH, {"VESK2_LIBRARY": str(tmp_path / "nothing.so"),
                                  "LD_LIBRARY_PATH": str(tmp_path / "system")})
    assert out == "libvesk2.so.1"


def test_no_library_fails_at_first_use_not_at_import(tmp_path: Path) -> None:
    out = run_python(
        "import vesk2\n"
        "print(vesk2.__version__)\n"
        "try:\n"
        "    vesk2.library_version()\n"
        "except vesk2.ModuleMissingError as e:\n"
        "    print(type(e).__name__, e.code, 'nothing.so' in str(e))\n",
        {"VESK2_LIBRARY": str(tmp_path / "nothing.so")})
    assert out.splitlines() == [vesk2.__version__, "LibraryNotFoundError 126 True"]


def test_missing_crypto_module_raises(tmp_path: Path, sample: Sample) -> None:
    """A library alone in a folder finds no crypto module: init and verify raise."""
    if any(Path(d, "libtessl64.so").exists() for d in ("/usr/local/lib", "/usr/lib", os.path.dirname(sys.executable))):
        pytest.skip("a crypto module is installed on this machine")
    lonely = tmp_path / "lonely"
    lonely.mkdir()
    shutil.copy(LIBRARY.resolve(), lonely / "libvesk2.so")
    out = run_python(
        "import vesk2\n"
        "for call in (vesk2.init, lambda: vesk2.verify(%r, %r, '(install)', home=%r, global_=%r)):\n"
        "    try:\n"
        "        call()\n"
        "    except vesk2.ModuleMissingError as e:\n"
        "        print(e.code, e.name)\n" % (str(sample.folder), str(sample.manifest), str(sample.home),
                                             str(sample.global_)),
        {"VESK2_LIBRARY": str(lonely / "libvesk2.so")})
    assert out.splitlines() == ["126 VESK2_ERR_MODULE_NOT_FOUND"] * 2


def test_every_export_is_declared() -> None:
    exported = set((REPO / "cmake" / "exports.txt").read_text().split())
    declared = [name for name, _, _ in vesk2._library.EXPORTS]
    assert len(set(declared)) == len(declared) == 63
    assert set(declared) <= exported
    lib = vesk2._library.lib()
    assert all(getattr(lib, name).argtypes is not None for name in declared)


def test_code_names_match_the_message_table() -> None:
    for code in range(77):
        if code not in (0, 1, 67):
            assert vesk2.code_name(code) == vesk2.message(code), code
    assert vesk2.message(67) == "The specified package is not granted the specified authorization"
    for code in (77, 126, 0xFFFFFFFF):
        assert vesk2.message(code) == "VESK_UNKNOWN_ERROR"
    assert vesk2.code_name(77) == "VESK_UNKNOWN_ERROR"
    assert vesk2.code_name(vesk2.ErrorCode.NOT_GRANTED) == "VESK2_ERR_NOT_GRANTED"


# A row of the table of codes: VESK2_CODE(value, name, "message", status,
# python, ...) or VESK2_OUTSIDE_CODE(value, name, status, python, ...).
CODE_ROW = re.compile(r'^VESK2_(OUTSIDE_)?CODE\((\d+), (\w+), (?:"[^"]*", )?\w+, (\w+),', re.M)


def test_codes_follow_the_table_of_codes() -> None:
    table = (REPO / "include" / "vesk2_code_table.h").read_text()
    rows = [(bool(outside), int(value), name, python) for outside, value, name, python in CODE_ROW.findall(table)]
    assert [value for outside, value, _, _ in rows if not outside] == list(range(77))
    for outside, value, name, python in rows:
        assert vesk2.errors.error_class(value).__name__ == python, (value, name)
        if not outside:
            assert vesk2.code_name(value) == name, value
    assert vesk2.code_name(126) == "VESK2_ERR_MODULE_NOT_FOUND"
    assert {int(member) for member in vesk2.ErrorCode} == set(range(77)) | {126, 127}
    # The rules beside the table: the trust engine's negative codes, and
    # every other code.
    for code, python in ((0xFFFFFF7F, "NotAuthorizedError"), (0x80000000, "NotAuthorizedError"),
                         (77, "Vesk2Error"), (1001, "Vesk2Error"), (0x7FFFFFFF, "Vesk2Error")):
        assert vesk2.errors.error_class(code).__name__ == python, code


def test_versions() -> None:
    version = vesk2.library_version()
    assert (version.number, version.extra, str(version)) == (10100, "735", "1.1.0 (735)")
    project = re.search(r"project\(vesk2 VERSION (\S+)", (REPO / "CMakeLists.txt").read_text())
    pyproject = re.search(r'^version = "(.+)"', (REPO / "python/pyproject.toml").read_text(), re.M)
    assert project and pyproject
    assert vesk2.__version__ == project.group(1) == pyproject.group(1) == version.text


def test_telemetry(sample: Sample) -> None:
    vesk2.init()  # clears the record
    assert vesk2.telemetry() == "{}"
    sample.verify("(update)")
    text = vesk2.telemetry()
    assert text.startswith("{") and '"ACL_found": 1' in text and '"error": 31' in text


def test_directories_restore_the_previous_values(sample: Sample, tmp_path: Path) -> None:
    empty = tmp_path / "empty-home"
    (empty / "cert").mkdir(parents=True)
    assert vesk2.find_certificates() == []  # VESK2_HOME: the isolated, empty home
    with vesk2.directories(home=sample.home):
        assert vesk2.find_certificates() == ["signer.cert"]
        with vesk2.directories(home=empty, global_=sample.global_):
            assert vesk2.find_certificates() == []
        assert vesk2.find_certificates() == ["signer.cert"]
        with pytest.raises(RuntimeError):
            with vesk2.directories(home=empty):
                raise RuntimeError
        assert vesk2.find_certificates() == ["signer.cert"]
    assert vesk2.find_certificates() == []
    vesk2.set_home_directory(sample.home)
    try:
        assert vesk2.find_certificates() == ["signer.cert"]
        with vesk2.directories(home=empty):
            assert vesk2.find_certificates() == []
        assert vesk2.find_certificates() == ["signer.cert"]
    finally:
        vesk2.set_home_directory(None)
    assert vesk2.find_certificates() == []


def test_threads_verify_against_their_own_stores(tmp_path: Path) -> None:
    """Each thread names its store per call; the lock keeps the directories
    of one call from leaking into another's verification."""
    good = copy_sample(tmp_path / "good")
    bare = copy_sample(tmp_path / "bare")
    shutil.rmtree(bare.global_ / "acl")
    expected = {"good": good.verify().code, "bare": bare.verify().code}
    assert expected["good"] == 0 and expected["bare"] != 0
    seen: List[tuple] = []

    def work(name: str, s: Sample) -> None:
        for _ in range(6):
            seen.append((name, s.verify().code))

    threads = [threading.Thread(target=work, args=(n, s)) for n, s in [("good", good), ("bare", bare)] * 4]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(seen) == 48
    assert all(code == expected[name] for name, code in seen), seen


def test_a_context_may_move_between_threads(sample: Sample) -> None:
    with vesk2.directories(home=sample.home, global_=sample.global_):
        context = vesk2.ManifestContext(sample.folder, sample.manifest, "(install)")
    results: List[int] = []

    def work() -> None:
        with vesk2.directories(home=sample.home, global_=sample.global_):
            results.append(context.verify().code)

    t = threading.Thread(target=work)
    t.start()
    t.join()
    context.close()
    assert results == [0]
