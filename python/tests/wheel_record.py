# SPDX-License-Identifier: Apache-2.0
"""The check both wheel tests make of a wheel's RECORD."""

import base64
import hashlib
from typing import Dict


def assert_record_lists_every_file(files: Dict[str, bytes], info: str) -> None:
    """RECORD (in the dist-info folder `info`) lists every file of the wheel,
    each other file with its SHA-256 and size."""
    record = dict(line.split(",", 1) for line in files[info + "RECORD"].decode().splitlines())
    assert set(record) == set(files)
    for name, data in files.items():
        if name != info + "RECORD":
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            assert record[name] == f"sha256={digest},{len(data)}", name
