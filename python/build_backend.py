"""The package's build back-end: setuptools (Debian's python3-setuptools).

setuptools before 70.1 needs the separate wheel package to make a wheel (and
its metadata); an interpreter that has setuptools but not wheel (a pyenv or
python.org one, say) gets the wheel from the small writer below instead, so
that `pip install --no-build-isolation ./python` works with either and never
needs the package index. The package is pure Python: the wheel is a zip of
vesk2/ and its dist-info.

Both ways record where the library lies (see library_folder).
"""

from __future__ import annotations

import base64
import hashlib
import importlib.util
import os
import re
import zipfile
from pathlib import Path
from typing import Dict, List, Optional

from setuptools import build_meta as _setuptools

HERE = Path(__file__).resolve().parent
LIBRARY_FILES = ("libvesk2.so.1", "libvesk2.so", "vesk2.dll")

build_sdist = _setuptools.build_sdist
get_requires_for_build_sdist = _setuptools.get_requires_for_build_sdist


def library_folder() -> Optional[str]:
    """The library folder to record in vesk2/_install.py: the one VESK2_LIBDIR
    names at install time, else the build of the source tree the package is
    built from (build/bin beside python/) when it holds the library."""
    given = os.environ.get("VESK2_LIBDIR")
    if given:
        return str(Path(given).absolute())
    tree = HERE.parent / "build" / "bin"
    if any((tree / name).exists() for name in LIBRARY_FILES):
        return str(tree)
    return None


def install_module(folder: str) -> str:
    return f"# Written when the package was built: the library folder.\nLIBDIR = {folder!r}\n"


def _has_wheel() -> bool:
    try:
        return importlib.util.find_spec("wheel.bdist_wheel") is not None
    except ImportError:
        return False


def _project() -> Dict[str, str]:
    text = (HERE / "pyproject.toml").read_text(encoding="utf-8")
    fields = {}
    for key in ("name", "version", "description", "requires-python"):
        found = re.search(rf'^{re.escape(key)} = "([^"]*)"', text, re.M)
        if not found:
            raise RuntimeError(f"pyproject.toml has no {key}")
        fields[key] = found.group(1)
    return fields


def _dist_info(project: Dict[str, str]) -> Dict[str, bytes]:
    name = f"{project['name']}-{project['version']}.dist-info"
    readme = (HERE / "README.md").read_text(encoding="utf-8")
    metadata = (f"Metadata-Version: 2.1\nName: {project['name']}\nVersion: {project['version']}\n"
                f"Summary: {project['description']}\nRequires-Python: {project['requires-python']}\n"
                f"Description-Content-Type: text/markdown\n\n{readme}")
    wheel = "Wheel-Version: 1.0\nGenerator: vesk2 build_backend\nRoot-Is-Purelib: true\nTag: py3-none-any\n"
    return {f"{name}/METADATA": metadata.encode(), f"{name}/WHEEL": wheel.encode()}


def get_requires_for_build_wheel(config_settings: Optional[dict] = None) -> List[str]:
    return _setuptools.get_requires_for_build_wheel(config_settings) if _has_wheel() else []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: Optional[dict] = None) -> str:
    if _has_wheel():
        return _setuptools.prepare_metadata_for_build_wheel(metadata_directory, config_settings)
    files = _dist_info(_project())
    for path, data in files.items():
        target = Path(metadata_directory) / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
    return next(iter(files)).split("/")[0]


def build_wheel(wheel_directory: str, config_settings: Optional[dict] = None,
                metadata_directory: Optional[str] = None) -> str:
    if _has_wheel():
        return _setuptools.build_wheel(wheel_directory, config_settings, metadata_directory)
    project = _project()
    files: Dict[str, bytes] = {}
    for path in sorted((HERE / "vesk2").iterdir()):
        if path.suffix in (".py", ".typed") and path.name != "_install.py":
            files[f"vesk2/{path.name}"] = path.read_bytes()
    folder = library_folder()
    if folder:
        files["vesk2/_install.py"] = install_module(folder).encode()
    files.update(_dist_info(project))
    record_name = f"{project['name']}-{project['version']}.dist-info/RECORD"
    lines = []
    for path, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        lines.append(f"{path},sha256={digest},{len(data)}")
    files[record_name] = ("\n".join(lines + [f"{record_name},,"]) + "\n").encode()
    wheel_name = f"{project['name']}-{project['version']}-py3-none-any.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as archive:
        for path, data in files.items():
            archive.writestr(path, data)
    return wheel_name
