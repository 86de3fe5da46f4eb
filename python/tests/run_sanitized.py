#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs the binding's pytest suite on the AddressSanitizer build of the library.

    run_sanitized.py --preload LIBASAN -- PYTHON -m pytest ARGS...

The interpreter is not built with the sanitizer, so its runtime is preloaded
(LD_PRELOAD). LeakSanitizer then also reports the interpreter's own blocks
that it never frees at exit; a suppressions file cannot tell those apart
from the library's (a suppression matches any frame of a stack, and how far
a stack reaches into the interpreter depends on how it was built). So the
reports go to files, and a leak counts when its allocation stack passes
through libvesk2 or the crypto module libtessl64: every block those
allocate is allocated in their own frames. Memory errors (a double free, a
use after free) abort the run with the sanitizer's exit status.

Exit status: pytest's (5, no tests collected, is a failure too), else 1 when
a leak of the library was reported, else 0.
"""

from __future__ import annotations

import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import List, Tuple

LIBRARY_MODULES = re.compile(r"module:\S*/lib(vesk2|tessl64)\.so")


def leak_reports(text: str) -> List[str]:
    """The leak blocks of a sanitizer log: one text per "... leak of ..." record."""
    blocks: List[str] = []
    current: List[str] = []
    for line in text.splitlines():
        if re.match(r"(Direct|Indirect) leak of ", line):
            if current:
                blocks.append("\n".join(current))
            current = [line]
        elif current and line.strip():
            current.append(line)
        elif current:
            blocks.append("\n".join(current))
            current = []
    if current:
        blocks.append("\n".join(current))
    return blocks


def library_leaks(folder: Path) -> Tuple[List[str], int]:
    ours, others = [], 0
    for log in sorted(folder.iterdir()):
        for block in leak_reports(log.read_text(errors="replace")):
            if LIBRARY_MODULES.search(block):
                ours.append(block)
            else:
                others += 1
    return ours, others


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--preload", required=True, help="the sanitizer runtime to preload (libasan.so)")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="-- PYTHON -m pytest ...")
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    with tempfile.TemporaryDirectory(prefix="vesk2-asan-") as logs:
        env = dict(os.environ)
        env["LD_PRELOAD"] = " ".join(filter(None, [args.preload, env.get("LD_PRELOAD")]))
        env["ASAN_OPTIONS"] = ":".join([
            "detect_leaks=1", "abort_on_error=1",
            # Leaks decide through the log, not through the exit status.
            "exitcode=0",
            f"log_path={logs}/asan",
            # Every frame with its module, to tell the library's leaks from the interpreter's.
            'stack_trace_format="    #%n %p %F %L module:%m"',
        ])
        status = subprocess.call(command, env=env)
        ours, others = library_leaks(Path(logs))
        print(f"run_sanitized: pytest exit status {status}; {len(ours)} leak(s) of the library, "
              f"{others} of the interpreter (not counted)")
        for block in ours:
            print(block, file=sys.stderr)
        errors = [p for p in Path(logs).iterdir() if "ERROR: AddressSanitizer" in p.read_text(errors="replace")]
        for path in errors:
            print(path.read_text(errors="replace"), file=sys.stderr)
    if status != 0:
        return status
    if ours or errors:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
