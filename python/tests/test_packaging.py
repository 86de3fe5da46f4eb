"""Installing the package: with pip and no package index, and with cmake --install."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Dict

import pytest

from conftest import EXAMPLES, LIBRARY, REPO, run_python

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


@pytest.mark.parametrize("recorded, venv_kind", [
    # Debian's setuptools and wheel: setuptools makes the wheel.
    ("build-tree", "system-site-packages"),
    # The venv's own pip and setuptools, no wheel package: build_backend's writer.
    ("VESK2_LIBDIR", "own-pip"),
])
def test_pip_installs_offline_and_records_the_library(tmp_path: Path, recorded: str, venv_kind: str) -> None:
    # A source tree of the package alone, with a build beside it or not.
    tree = tmp_path / "tree"
    shutil.copytree(REPO / "python", tree / "python",
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests", "_install.py"))
    env = without_preload()
    libdir = tree / "build" / "bin" if recorded == "build-tree" else tmp_path / "libdir"
    expected = libdir / ("libvesk2.so" if recorded == "build-tree" else "libvesk2.so.1")
    libdir.mkdir(parents=True)
    expected.symlink_to(LIBRARY.resolve())
    # The library finds the crypto module beside itself.
    (libdir / "libtessl64.so").symlink_to((LIBRARY.parent / "libtessl64.so").resolve())
    if recorded == "VESK2_LIBDIR":
        env["VESK2_LIBDIR"] = str(libdir)
    venv = tmp_path / "venv"
    options = ["--system-site-packages", "--without-pip"] if venv_kind == "system-site-packages" else []
    subprocess.run([sys.executable, "-m", "venv", *options, str(venv)], check=True, env=env)
    python = venv / "bin" / "python"
    has_wheel = subprocess.run([str(python), "-c", "import wheel"], env=env, capture_output=True).returncode == 0
    assert has_wheel == (venv_kind == "system-site-packages")
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "-q",
                           str(tree / "python")], env=env, capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    site = Path(subprocess.run([str(python), "-c", "import vesk2, os; print(os.path.dirname(vesk2.__file__))"],
                               env=env, capture_output=True, text=True, cwd="/", check=True).stdout.strip())
    assert (site / "py.typed").exists() and site.is_relative_to(venv)
    # The installed package, run with this run's environment (the
    # sanitizer's too) but without VESK2_LIBRARY.
    full = {k: v for k, v in os.environ.items() if k not in ("VESK2_LIBRARY", "PYTHONPATH")}
    out = subprocess.run([str(python), "-c", VERIFY_SAMPLE], env=full, capture_output=True, text=True, cwd="/")
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == [str(expected), "0", "6"]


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
