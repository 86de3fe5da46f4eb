# SPDX-License-Identifier: Apache-2.0
"""Shared set-up of the binding's tests.

At import, before the library is loaded: the user's home, the XDG folders,
the store directories, the emulated registry and the common application data
(where the library's log goes) are pointed at a fresh temporary root, so that
no test reads or writes the real ones. The library is the one VESK2_LIBRARY
names (CTest passes the build's); the tools come from VESK2_TEST_BIN.
"""

from __future__ import annotations

import atexit
import dataclasses
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Dict, Iterator, List, Optional

import pytest

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"


def _isolate() -> Path:
    root = Path(tempfile.mkdtemp(prefix="vesk2-pytest-"))
    for sub in ("home", "home/.config", "home/.local/share", "global", "registry", "var-lib"):
        (root / sub).mkdir(parents=True, exist_ok=True)
    os.environ.update({
        "HOME": str(root / "home"),
        "XDG_CONFIG_HOME": str(root / "home/.config"),
        "XDG_DATA_HOME": str(root / "home/.local/share"),
        "VESK2_HOME": str(root / "home"),
        "VESK2_GLOBAL": str(root / "global"),
        "VESK2_REGISTRY_DIR": str(root / "registry"),
        "VESK2_COMMON_APPDATA": str(root / "var-lib"),
    })

    def remove() -> None:
        if os.environ.get("VESK2_KEEP_TEST_ROOT"):
            return
        shutil.rmtree(root, ignore_errors=True)
        # The named mutexes of the logs and stores under the root are
        # shared-memory objects named after their paths.
        shm = Path("/dev/shm")
        if shm.is_dir():
            for entry in shm.iterdir():
                if root.name in entry.name:
                    entry.unlink(missing_ok=True)

    atexit.register(remove)
    return root


ISOLATED_ROOT = _isolate()


def pytest_configure(config: pytest.Config) -> None:
    # Test folders under the root too: the library names shared-memory
    # objects after the stores it locks and the logs it writes, and those
    # named after paths under the root go with it.
    if not config.option.basetemp:
        config.option.basetemp = str(ISOLATED_ROOT / "pytest")
sys.path.insert(0, str(REPO / "python"))

import vesk2  # noqa: E402  (after the environment is set)


vesk2.load_library()
LIBRARY = Path(vesk2.library_path() or "").absolute()


def run_python(code: str, env: Optional[Dict[str, Optional[str]]] = None,
               pythonpath: Path = REPO / "python") -> str:
    """Runs code in a fresh interpreter with this run's library (unless env
    says otherwise: None removes a variable); returns its output and fails
    the test when it fails."""
    full = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    full.update(VESK2_LIBRARY=str(LIBRARY), PYTHONPATH=str(pythonpath), PYTHONDONTWRITEBYTECODE="1")
    for key, value in (env or {}).items():
        if value is None:
            full.pop(key, None)
        else:
            full[key] = value
    # Run elsewhere: `python -c` puts the working folder first on the path.
    done = subprocess.run([sys.executable, "-c", code], env=full, capture_output=True, text=True, cwd="/")
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def bin_dir() -> Path:
    return Path(os.environ.get("VESK2_TEST_BIN", REPO / "build" / "bin"))


def sign(*args: object) -> None:
    """Runs vesk2-sign; a failure fails the test with its message."""
    tool = bin_dir() / "vesk2-sign"
    done = subprocess.run([str(tool), *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, f"vesk2-sign {args}: {done.stderr}"


@dataclasses.dataclass
class Sample:
    """A copy of the shipped sample: its folder, manifest and trust store."""

    root: Path
    folder: Path
    manifest: Path
    home: Path
    global_: Path
    keys: Path

    def verify(self, tag: str = "(install)", **options: object) -> vesk2.VerifyResult:
        return vesk2.verify(self.folder, self.manifest, tag, home=self.home, global_=self.global_, **options)

    def sign_folder(self, folder: Path, out: Path) -> None:
        """Signs a folder as the sample signer, for the tag (install)."""
        sign("manifest", "--folder", folder, "--key", self.keys / "signer.pem", "--sig-alg", "rsa-1.5",
             "--chain", self.home / "cert" / "signer.cert",
             "--crl", self.global_ / "cert" / "(revoke updates).crl",
             "--tag", "(install)", "--time", "2026-01-01_00:00:00", "--out", out)


def copy_sample(root: Path) -> Sample:
    root.mkdir(parents=True, exist_ok=True)
    shutil.copytree(EXAMPLES / "sample", root / "sample")
    shutil.copy(EXAMPLES / "sample.manifest", root / "sample.manifest")
    shutil.copytree(EXAMPLES / "store" / "home", root / "home")
    shutil.copytree(EXAMPLES / "store" / "global", root / "global")
    return Sample(root, root / "sample", root / "sample.manifest", root / "home", root / "global",
                  EXAMPLES / "keys")


@pytest.fixture
def sample(tmp_path: Path) -> Sample:
    return copy_sample(tmp_path)


@pytest.fixture
def in_sample_store(sample: Sample) -> Iterator[Sample]:
    """The sample, with the store directories pointed at its copy."""
    with vesk2.directories(home=sample.home, global_=sample.global_):
        yield sample


def paths(entries: List[vesk2.Entry], base: Path) -> List[str]:
    """The entries' paths relative to a folder, folders marked with '/', sorted."""
    out = []
    for e in entries:
        rel = os.path.relpath(e.path, base)
        out.append(rel + "/" if e.is_dir else rel)
    return sorted(out)
