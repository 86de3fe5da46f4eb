# SPDX-License-Identifier: Apache-2.0
"""Installing the package: its wheel (carrying the library), with pip and no package index, and with
cmake --install."""

from __future__ import annotations

import os
import platform
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path
from typing import Dict, List, Optional, Set

import pytest

from conftest import EXAMPLES, LIBRARY, REPO, run_python
from wheel_record import assert_record_lists_every_file

VERIFY_SAMPLE = (
    "import tempfile, shutil, vesk2\n"
    "store = tempfile.mkdtemp()\n"
    f"shutil.copytree({str(EXAMPLES / 'store')!r}, store, dirs_exist_ok=True)\n"
    f"r = vesk2.verify({str(EXAMPLES / 'sample')!r}, {str(EXAMPLES / 'sample.manifest')!r}, '(install)',\n"
    "                 home=store + '/home', global_=store + '/global')\n"
    "shutil.rmtree(store)\n"
    "print(vesk2.library_path(), r.code, len(r.valid))\n"
)


def without_preload() -> Dict[str, str]:
    """The environment for tools that do not load the library (pip): no
    sanitizer runtime, which would only slow them down."""
    return {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "VESK2_LIBRARY")}


def package_tree(tmp_path: Path) -> Path:
    """A copy of the package's source (python/) in a tree of its own, with
    the licence texts it points at."""
    tree = tmp_path / "tree"
    shutil.copytree(REPO / "python", tree / "python", symlinks=False,
                    ignore=shutil.ignore_patterns("__pycache__", "build", "dist", "*.egg-info", "tests",
                                                  "_install.py"))
    return tree


def library_folder(folder: Path) -> Path:
    """A folder holding the build's library and crypto module under their
    installed names."""
    folder.mkdir(parents=True)
    (folder / "libvesk2.so.1").symlink_to(LIBRARY.resolve())
    (folder / "libtessl64.so").symlink_to((LIBRARY.parent / "libtessl64.so").resolve())
    return folder


def wheel_names(wheel: Path) -> Dict[str, bytes]:
    with zipfile.ZipFile(wheel) as archive:
        return {name: archive.read(name) for name in archive.namelist()}


MACHINE_TAG = "linux_" + platform.machine()


@pytest.mark.parametrize("libdir, tag, carried", [
    # The library folder named: a platform wheel carrying both libraries.
    ("given", f"py3-none-{MACHINE_TAG}", {"vesk2/libvesk2.so.1", "vesk2/libtessl64.so"}),
    # An empty name: pure Python, the installed library is used.
    ("", "py3-none-any", set()),
    # A folder without the crypto module: refused, not a wheel that fails later.
    ("no-crypto-module", None, None),
])
def test_the_wheel_carries_the_library_it_is_given(tmp_path: Path, libdir: str, tag: Optional[str],
                                                   carried: Optional[Set[str]]) -> None:
    tree = package_tree(tmp_path)
    env = without_preload()
    if libdir == "given":
        env["VESK2_LIBDIR"] = str(library_folder(tmp_path / "lib"))
    elif libdir == "no-crypto-module":
        folder = library_folder(tmp_path / "lib")
        (folder / "libtessl64.so").unlink()
        env["VESK2_LIBDIR"] = str(folder)
    else:
        env["VESK2_LIBDIR"] = libdir
    out = tmp_path / "dist"
    done = subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", str(out),
                           str(tree / "python")], env=env, capture_output=True, text=True, cwd=tmp_path)
    if tag is None:
        assert done.returncode != 0 and "libtessl64.so" in done.stdout + done.stderr
        return
    assert done.returncode == 0, done.stdout + done.stderr
    wheels = list(out.glob("*.whl"))
    assert [w.name for w in wheels] == [f"vesk2-1.1.0-{tag}.whl"]
    files = wheel_names(wheels[0])
    assert {n for n in files if not n.endswith((".py", ".typed")) and ".dist-info/" not in n} == carried
    info = "vesk2-1.1.0.dist-info/"
    metadata = files[info + "METADATA"].decode()
    assert "License: Apache-2.0\n" in metadata and "Apache Software License" in metadata
    assert files[info + "LICENSE"] == (REPO / "LICENSE").read_bytes()
    assert f"Tag: {tag}\n" in files[info + "WHEEL"].decode()
    # RECORD lists every other file with its hash.
    assert_record_lists_every_file(files, info)
    if carried:
        # The copies lost their debug sections, not their symbols.
        assert len(files["vesk2/libvesk2.so.1"]) <= LIBRARY.resolve().stat().st_size
        assert b".debug_info" not in files["vesk2/libvesk2.so.1"]


def fresh_venv(path: Path, env: Dict[str, str]) -> Path:
    """A virtual environment that sees none of the system's packages, with
    its own pip (from the interpreter's bundled wheels: no package index)."""
    subprocess.run([sys.executable, "-m", "venv", str(path)], check=True, env=env)
    return path / "bin" / "python"


def run_outside(python: Path, args: List[str], tmp_path: Path) -> subprocess.CompletedProcess:
    """Runs the venv's Python with this run's environment (the sanitizer's
    too) but nothing that points at the build: no VESK2_LIBRARY, PYTHONPATH
    or library path."""
    env = {k: v for k, v in os.environ.items() if k not in ("VESK2_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    return subprocess.run([str(python), *args], env=env, capture_output=True, text=True, cwd=tmp_path)


def test_the_wheel_installs_offline_in_a_fresh_venv_and_runs_the_example(tmp_path: Path) -> None:
    tree = package_tree(tmp_path)
    env = dict(without_preload(), VESK2_LIBDIR=str(library_folder(tmp_path / "lib")))
    subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", str(tmp_path / "dist"),
                    str(tree / "python")], env=env, capture_output=True, check=True, cwd=tmp_path)
    # Nothing of the build is left to find: the tree, the library folder.
    shutil.rmtree(tree)
    shutil.rmtree(tmp_path / "lib")
    python = fresh_venv(tmp_path / "venv", without_preload())
    (wheel,) = (tmp_path / "dist").glob("vesk2-*.whl")
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-index", "-q", str(wheel)],
                          env=without_preload(), capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    # The example and its sample, copied out of the source tree.
    examples = tmp_path / "copy" / "examples"
    examples.mkdir(parents=True)
    shutil.copy(EXAMPLES / "verify.py", examples)
    shutil.copy(EXAMPLES / "sample.manifest", examples)
    for folder in ("sample", "store"):
        shutil.copytree(EXAMPLES / folder, examples / folder)
    ran = run_outside(python, [str(examples / "verify.py")], tmp_path / "copy")
    assert ran.returncode == 0, ran.stdout + ran.stderr
    assert ran.stdout.startswith("result: 0 Success\n") and "valid (6):" in ran.stdout
    found = run_outside(python, ["-c", "import vesk2; vesk2.load_library(); print(vesk2.library_path())"], tmp_path)
    site = Path(found.stdout.strip()).parent
    assert found.stdout.strip() == str(site / "libvesk2.so.1") and site.is_relative_to(tmp_path / "venv"), found


@pytest.mark.parametrize("venv_kind", ["system-site-packages", "own-pip"])
def test_pip_installs_the_source_offline_with_the_build_beside_it(tmp_path: Path, venv_kind: str) -> None:
    # The source tree of the package with a build beside it (build/bin):
    # the wheel pip makes carries that build's library.
    tree = package_tree(tmp_path)
    folder = tree / "build" / "bin"
    folder.parent.mkdir()
    library_folder(folder)
    env = without_preload()
    venv = tmp_path / "venv"
    options = ["--system-site-packages", "--without-pip"] if venv_kind == "system-site-packages" else []
    subprocess.run([sys.executable, "-m", "venv", *options, str(venv)], check=True, env=env)
    python = venv / "bin" / "python"
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "-q",
                           str(tree / "python")], env=env, capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    shutil.rmtree(tree)
    out = run_outside(python, ["-c", VERIFY_SAMPLE], Path("/"))
    assert out.returncode == 0, out.stderr
    path, code, valid = out.stdout.split()
    assert Path(path).name == "libvesk2.so.1" and Path(path).is_relative_to(venv)
    assert (code, valid) == ("0", "6")


def test_cmake_installs_the_package_with_the_library(tmp_path: Path) -> None:
    build = os.environ.get("VESK2_BUILD_DIR")
    if not build:
        pytest.skip("VESK2_BUILD_DIR names no build tree (CTest sets it)")
    prefix = tmp_path / "prefix"
    for extra in ([], ["--component", "python"]):
        done = subprocess.run(["cmake", "--install", build, "--prefix", str(prefix), *extra],
                              capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr
    site = prefix / "lib" / "python3" / "dist-packages"
    assert (site / "vesk2" / "py.typed").exists()
    assert "LIBDIR = " in (site / "vesk2" / "_install.py").read_text()
    path, code, valid = run_python(VERIFY_SAMPLE, {"VESK2_LIBRARY": None}, pythonpath=site).split()
    assert Path(path).parent.parent == prefix and Path(path).name.startswith("libvesk2.so")
    assert (code, valid) == ("0", "6")
