# SPDX-License-Identifier: Apache-2.0
"""examples/verify.py prints what scripts/sample prints."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import EXAMPLES, LIBRARY, REPO

SAMPLE_OUTPUT = """\
result: 0 Success
time of signing: 2026-01-01 00:00:00 UTC
valid (6):
  examples/sample/app/
  examples/sample/app/run.sh
  examples/sample/app/settings.ini
  examples/sample/docs/
  examples/sample/docs/notes.txt
  examples/sample/docs/readme.txt
invalid (0):
missing (0):
extra (0):
"""


def run_example(*args: str) -> subprocess.CompletedProcess:
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    return subprocess.run([sys.executable, str(EXAMPLES / "verify.py"), "--library", str(LIBRARY), *args],
                          env=env, capture_output=True, text=True, cwd=REPO)


def test_the_example_verifies_the_sample() -> None:
    done = run_example()
    assert (done.returncode, done.stdout) == (0, SAMPLE_OUTPUT), done.stderr


def test_the_example_reports_a_changed_folder(tmp_path: Path) -> None:
    folder = tmp_path / "changed"
    shutil.copytree(EXAMPLES / "sample", folder)
    with open(folder / "docs" / "notes.txt", "a") as f:
        f.write("one more line\n")
    done = run_example(str(folder), str(EXAMPLES / "sample.manifest"))
    assert done.returncode == 1, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "result: 22 VESK2_ERR_HASH_MISMATCH"
    assert lines[lines.index("invalid (2):") + 1:][:2] == [f"  {folder}/docs/", f"  {folder}/docs/notes.txt"]
