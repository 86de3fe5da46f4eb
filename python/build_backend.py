# SPDX-License-Identifier: Apache-2.0
"""The package's build back-end: it writes the wheel itself, so that
`python3 -m build --wheel --no-isolation python` and
`pip install --no-build-isolation ./python` need neither the package index
nor the wheel package; the source distribution is setuptools' (Debian's
python3-setuptools).

The wheel carries the library it was built with, when it can find one: the
folder that VESK2_LIBDIR (or the config setting ``libdir``) names, else the
build of the source tree the package is built from (build/bin beside
python/). A folder holding libvesk2.so.1 and libtessl64.so gives a
``py3-none-linux_<machine>`` wheel with both beside the package's modules;
one holding vesk2.dll and tessl64.dll gives a ``py3-none-win_amd64`` wheel
with those (and the licences of what they link statically). The binding
loads the library beside it before any other it could find, and the library
finds the crypto module beside itself. The copies are stripped of their
debug sections when a strip tool for them is at hand.

Without a library (VESK2_LIBDIR set to an empty text, or no build beside
python/) the wheel is pure Python (``py3-none-any``) and the binding finds
the installed library.

The platform tags claim no more than the files show: the machine of the
binaries, not a manylinux profile (the library needs the glibc, libstdc++
and OpenSSL 3 libcrypto of Debian 12 or newer).
"""

from __future__ import annotations

import base64
import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import zipfile
from pathlib import Path
from typing import Dict, List, Optional, Tuple

from setuptools import build_meta as _setuptools

HERE = Path(__file__).resolve().parent

build_sdist = _setuptools.build_sdist
get_requires_for_build_sdist = _setuptools.get_requires_for_build_sdist

# What each system's wheel carries: (name in the wheel, names to look for in
# the library folder, first found wins).
_LINUX_FILES = (("libvesk2.so.1", ("libvesk2.so.1", "libvesk2.so")), ("libtessl64.so", ("libtessl64.so",)))
_WINDOWS_FILES = (("vesk2.dll", ("vesk2.dll",)), ("tessl64.dll", ("tessl64.dll",)))
_ELF_MACHINES = {0x3E: "x86_64", 0xB7: "aarch64", 0x03: "i686"}
_PE_MACHINES = {0x8664: "win_amd64", 0xAA64: "win_arm64", 0x014C: "win32"}


class BuildError(RuntimeError):
    pass


def library_folder(config_settings: Optional[dict] = None) -> Optional[Path]:
    """The folder whose library the wheel carries, or None for a pure wheel."""
    given = (config_settings or {}).get("libdir")
    if given is None:
        given = os.environ.get("VESK2_LIBDIR")
    if given is not None:
        return Path(given).absolute() if given else None
    tree = HERE.parent / "build" / "bin"
    return tree if (tree / "libvesk2.so.1").exists() or (tree / "vesk2.dll").exists() else None


def _elf_platform(data: bytes, name: str) -> str:
    if data[:4] != b"\x7fELF" or data[4] != 2:
        raise BuildError(f"{name} is not a 64-bit ELF file")
    endian = "<" if data[5] == 1 else ">"
    machine = struct.unpack_from(endian + "H", data, 18)[0]
    if machine not in _ELF_MACHINES:
        raise BuildError(f"{name}: ELF machine {machine:#x} has no wheel tag here")
    return "linux_" + _ELF_MACHINES[machine]


def _pe_platform(data: bytes, name: str) -> str:
    if data[:2] != b"MZ" or len(data) < 0x40:
        raise BuildError(f"{name} is not a PE file")
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0":
        raise BuildError(f"{name} is not a PE file")
    machine = struct.unpack_from("<H", data, offset + 4)[0]
    if machine not in _PE_MACHINES:
        raise BuildError(f"{name}: PE machine {machine:#x} has no wheel tag here")
    return _PE_MACHINES[machine]


def _stripped(path: Path, windows: bool) -> bytes:
    """The file's bytes, without debug sections when a strip tool is found."""
    tools = ["x86_64-w64-mingw32-strip"] if windows else ["strip"]
    for tool in tools:
        found = shutil.which(tool)
        if not found:
            continue
        with tempfile.TemporaryDirectory() as tmp:
            copy = Path(tmp) / path.name
            shutil.copyfile(path, copy)
            done = subprocess.run([found, "--strip-debug", str(copy)], capture_output=True, text=True)
            if done.returncode != 0:
                raise BuildError(f"{tool} {path}: {done.stderr.strip()}")
            return copy.read_bytes()
    return path.read_bytes()


def carried_libraries(folder: Path) -> Tuple[str, Dict[str, bytes]]:
    """The platform tag and the library files (name in the wheel: bytes) a
    wheel carries from a library folder."""
    windows = (folder / "vesk2.dll").exists()
    wanted = _WINDOWS_FILES if windows else _LINUX_FILES
    files: Dict[str, bytes] = {}
    for target, candidates in wanted:
        source = next((folder / c for c in candidates if (folder / c).exists()), None)
        if source is None:
            raise BuildError(f"{folder} holds no {' or '.join(candidates)} (the wheel carries the library "
                             "and its crypto module; set VESK2_LIBDIR to a folder with both, or to an "
                             "empty text for a wheel without them)")
        files[target] = _stripped(source.resolve(), windows)
    tags = {(_pe_platform if windows else _elf_platform)(data, name) for name, data in files.items()}
    if len(tags) != 1:
        raise BuildError(f"the libraries of {folder} are for different machines: {sorted(tags)}")
    return tags.pop(), files


def _project() -> Dict[str, object]:
    text = (HERE / "pyproject.toml").read_text(encoding="utf-8")
    fields: Dict[str, object] = {}
    for key in ("name", "version", "description", "requires-python"):
        found = re.search(rf'^{re.escape(key)} = "([^"]*)"', text, re.M)
        if not found:
            raise BuildError(f"pyproject.toml has no {key}")
        fields[key] = found.group(1)
    found = re.search(r'^license = \{ *text = "([^"]*)" *\}', text, re.M)
    if not found:
        raise BuildError("pyproject.toml has no license")
    fields["license"] = found.group(1)
    block = re.search(r"^classifiers = \[(.*?)\]", text, re.M | re.S)
    fields["classifiers"] = re.findall(r'"([^"]+)"', block.group(1)) if block else []
    return fields


def _licence_files(windows: bool) -> Dict[str, bytes]:
    """The licence texts the wheel holds: the project's, and for the Windows
    libraries the notices of what they link statically."""
    names = ("LICENSE", "THIRD-PARTY") if windows else ("LICENSE",)
    files = {}
    for name in names:
        source = next((p for p in (HERE / name, HERE.parent / name) if p.exists()), None)
        if source is None:
            raise BuildError(f"no {name} beside the package or in the source tree")
        files[name] = source.read_bytes()
    return files


def _dist_info(project: Dict[str, object], tag: str, licences: Dict[str, bytes]) -> Dict[str, bytes]:
    name = f"{project['name']}-{project['version']}.dist-info"
    readme = (HERE / "README.md").read_text(encoding="utf-8")
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {project['version']}",
             f"Summary: {project['description']}", f"License: {project['license']}"]
    lines += [f"Classifier: {c}" for c in project["classifiers"]]  # type: ignore[attr-defined]
    lines += [f"Requires-Python: {project['requires-python']}", "Description-Content-Type: text/markdown"]
    lines += [f"License-File: {n}" for n in licences]
    metadata = "\n".join(lines) + "\n\n" + readme
    pure = "true" if tag == "py3-none-any" else "false"
    wheel = f"Wheel-Version: 1.0\nGenerator: vesk2 build_backend\nRoot-Is-Purelib: {pure}\nTag: {tag}\n"
    files = {f"{name}/METADATA": metadata.encode(), f"{name}/WHEEL": wheel.encode()}
    files.update({f"{name}/{n}": data for n, data in licences.items()})
    return files


def _contents(config_settings: Optional[dict]) -> Tuple[str, Dict[str, bytes]]:
    """The wheel's tag and files (without RECORD)."""
    project = _project()
    files: Dict[str, bytes] = {}
    for path in sorted((HERE / "vesk2").iterdir()):
        if path.suffix in (".py", ".typed") and path.name != "_install.py":
            files[f"vesk2/{path.name}"] = path.read_bytes()
    folder = library_folder(config_settings)
    tag, windows = "py3-none-any", False
    if folder is not None:
        platform, libraries = carried_libraries(folder)
        tag, windows = f"py3-none-{platform}", platform.startswith("win")
        files.update({f"vesk2/{name}": data for name, data in libraries.items()})
    files.update(_dist_info(project, tag, _licence_files(windows)))
    return tag, files


def get_requires_for_build_wheel(config_settings: Optional[dict] = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: Optional[dict] = None) -> str:
    _, files = _contents(config_settings)
    name = ""
    for path, data in files.items():
        if ".dist-info/" in path:
            name = path.split("/")[0]
            target = Path(metadata_directory) / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(data)
    return name


def build_wheel(wheel_directory: str, config_settings: Optional[dict] = None,
                metadata_directory: Optional[str] = None) -> str:
    project = _project()
    tag, files = _contents(config_settings)
    record_name = f"{project['name']}-{project['version']}.dist-info/RECORD"
    lines = []
    for path, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        lines.append(f"{path},sha256={digest},{len(data)}")
    files[record_name] = ("\n".join(lines + [f"{record_name},,"]) + "\n").encode()
    wheel_name = f"{project['name']}-{project['version']}-{tag}.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as archive:
        for path, data in files.items():
            info = zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0))
            # Shared libraries keep their execute bits; the rest is plain.
            mode = 0o755 if path.endswith((".so", ".so.1", ".dll")) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return wheel_name
