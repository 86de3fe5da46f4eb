# SPDX-License-Identifier: Apache-2.0
"""The package's type hints hold under mypy --strict (when mypy is installed)."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import REPO


def test_the_package_type_checks(tmp_path: Path) -> None:
    pytest.importorskip("mypy", reason="mypy is not installed (Debian: python3-mypy)")
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
                           str(REPO / "python" / "vesk2")], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
