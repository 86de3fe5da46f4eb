#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Verifies a folder against its signed manifest with the Python binding and
prints the result and the four lists (the shipped sample by default).

    python3 examples/verify.py                      the sample, for the tag (install)
    python3 examples/verify.py FOLDER MANIFEST --tag '(install)' [--store DIR]

The trust store is a temporary copy of --store (examples/store by default:
a verification may rewrite the revocation list of the store it reads), and
the library's log goes to that temporary folder too. The library is the one
--library names, else the binding's own search (VESK2_LIBRARY, the installed
prefix, the system), else this source tree's build (build/bin).
Exit status: 0 when the folder verifies, 1 otherwise.
"""

from __future__ import annotations

import argparse
import os
import shutil
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent

try:
    import vesk2
except ImportError:  # not installed: the package of this source tree
    sys.path.insert(0, str(REPO / "python"))
    import vesk2


def load(library: str | None) -> None:
    if library:
        vesk2.load_library(library)
        return
    try:
        vesk2.load_library()
    except vesk2.LibraryNotFoundError:
        built = REPO / "build" / "bin" / "libvesk2.so"
        if not built.exists():
            raise
        vesk2.load_library(built)


def forget_named_objects(folder_name: str) -> None:
    """The library guards its log and the revocation-list store with named
    mutexes, shared-memory objects named after their paths, which would
    outlive the temporary folder."""
    shm = Path("/dev/shm")
    if shm.is_dir():
        for entry in shm.iterdir():
            if folder_name in entry.name:
                entry.unlink(missing_ok=True)


def main() -> int:
    parser = argparse.ArgumentParser(description="Verify a folder against its signed manifest.")
    parser.add_argument("folder", nargs="?", default=os.path.relpath(HERE / "sample"))
    parser.add_argument("manifest", nargs="?", default=os.path.relpath(HERE / "sample.manifest"))
    parser.add_argument("--tag", default="(install)", help="the authorization, e.g. '(install)'")
    parser.add_argument("--store", default=str(HERE / "store"), help="a trust store with home/ and global/")
    parser.add_argument("--fail-on-extra", action="store_true", help="fail when the folder holds more")
    parser.add_argument("--ignore", action="append", default=[], help="leave an entry out (repeatable)")
    parser.add_argument("--library", help="the libvesk2 to load")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="vesk2-verify-") as tmp:
        store = Path(tmp) / "store"
        shutil.copytree(args.store, store)
        # The library's log lands in the temporary folder unless a log folder
        # is given (set before the library is loaded).
        os.environ.setdefault("VESK2_COMMON_APPDATA", str(Path(tmp) / "common"))
        os.environ.setdefault("XDG_DATA_HOME", str(Path(tmp) / "data"))
        load(args.library)
        result = vesk2.verify(args.folder, args.manifest, args.tag, fail_on_extra=args.fail_on_extra,
                              ignore=args.ignore, home=store / "home", global_=store / "global")
        forget_named_objects(Path(tmp).name)

    # The code's message; for a failure, the sentence that says why.
    print(f"result: {result.code} {vesk2.message(result.code)}")
    if not result:
        print(f"why: {result.message}", file=sys.stderr)
    signed = result.time_of_signing
    print("time of signing:", signed.strftime("%Y-%m-%d %H:%M:%S UTC") if signed else "-")
    for name in ("valid", "invalid", "missing", "extra"):
        entries = getattr(result, name)
        print(f"{name} ({len(entries)}):")
        for entry in sorted(entries, key=lambda e: e.path):
            print("  " + entry.path + ("/" if entry.is_dir else ""))
    return 0 if result.ok else 1


if __name__ == "__main__":
    sys.exit(main())
