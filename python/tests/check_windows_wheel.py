# SPDX-License-Identifier: Apache-2.0
"""Builds the Windows wheel from the Windows build's bin/ folder with the
build back-end and checks what it holds (no Windows Python can run it here):

    check_windows_wheel.py BUILD_WINDOWS/bin

The wheel must be py3-none-win_amd64 and hold the package's modules as they
are in the source, vesk2.dll and tessl64.dll (x86-64 PE files, stripped of
their debug sections) beside them, no Linux library, the licence and the
third-party notices, and a RECORD that matches every file.
"""

import os
import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from wheel_record import assert_record_lists_every_file

PYTHON = Path(__file__).resolve().parents[1]
REPO = PYTHON.parent


def pe_machine(data: bytes) -> int:
    assert data[:2] == b"MZ", "not a PE file"
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[offset:offset + 4] == b"PE\0\0", "not a PE file"
    return struct.unpack_from("<H", data, offset + 4)[0]


def has_debug_section(data: bytes) -> bool:
    return b".debug_info" in data


def main(bin_dir: str) -> int:
    with tempfile.TemporaryDirectory() as out:
        env = dict(os.environ, VESK2_LIBDIR=bin_dir)
        code = ("import sys; sys.path.insert(0, sys.argv[1]); import build_backend; "
                "print(build_backend.build_wheel(sys.argv[2]))")
        name = subprocess.run([sys.executable, "-c", code, str(PYTHON), out], env=env, check=True,
                              capture_output=True, text=True).stdout.strip()
        assert name == "vesk2-1.1.0-py3-none-win_amd64.whl", name
        with zipfile.ZipFile(Path(out) / name) as archive:
            files = {n: archive.read(n) for n in archive.namelist()}
    info = "vesk2-1.1.0.dist-info/"
    modules = {f"vesk2/{p.name}" for p in (PYTHON / "vesk2").iterdir()
               if p.suffix in (".py", ".typed") and p.name != "_install.py"}
    expected = modules | {"vesk2/vesk2.dll", "vesk2/tessl64.dll"} | {
        info + n for n in ("METADATA", "WHEEL", "RECORD", "LICENSE", "THIRD-PARTY")}
    assert set(files) == expected, sorted(set(files) ^ expected)
    for module in modules:
        assert files[module] == (PYTHON / module).read_bytes(), module
    for dll in ("vesk2/vesk2.dll", "vesk2/tessl64.dll"):
        assert pe_machine(files[dll]) == 0x8664, dll
        assert not has_debug_section(files[dll]), f"{dll} keeps its debug sections"
        assert len(files[dll]) <= (Path(bin_dir) / Path(dll).name).stat().st_size, dll
    assert files[info + "LICENSE"] == (REPO / "LICENSE").read_bytes()
    assert files[info + "THIRD-PARTY"] == (REPO / "THIRD-PARTY").read_bytes()
    wheel = files[info + "WHEEL"].decode()
    assert "Tag: py3-none-win_amd64\n" in wheel and "Root-Is-Purelib: false\n" in wheel, wheel
    assert "License: Apache-2.0\n" in files[info + "METADATA"].decode()
    assert_record_lists_every_file(files, info)
    print(f"vesk2-1.1.0-py3-none-win_amd64.whl: {len(files)} files, vesk2.dll and tessl64.dll for x86-64")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
