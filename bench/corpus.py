# SPDX-License-Identifier: Apache-2.0
"""The benchmark corpora, and the lists of their files in the order in which
the library checks them (each folder's files by name, then its subfolders by
name, depth first). Names are lower-case with fixed-width numbers, so byte
order and the library's case-insensitive order agree.

  A  large files:  32 folders x 32 files of 1 MiB          (1 GiB)
  B  small files:  1000 folders x 100 files of 4 KiB       (about 400 MiB)
  C  large body:   250 folders x 1000 files of 8 bytes whose names are long
                   enough that the signed manifest comes close to 32 MiB

Run alone: python3 bench/corpus.py DIR [A B C] makes DIR/a, DIR/b, DIR/c and
DIR/a.list ... (one path a line).
"""

import hashlib
import os
import sys

MIB = 1 << 20

# Manifest entry of a file in corpus C: (4:file 84:NAME 1:8 32:DIGEST), 133
# bytes; 250000 of them make a body of about 31.7 MiB.
C_NAME_LENGTH = 84


def _write(path, data):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
    finally:
        os.close(fd)


def _filler(size):
    """Pseudo-random bytes, the same on every run."""
    out = bytearray()
    seed = b"vesk2 bench corpus"
    counter = 0
    while len(out) < size:
        out += hashlib.sha512(seed + counter.to_bytes(8, "little")).digest()
        counter += 1
    return bytearray(out[:size])


def _tree(root, folders, files, size, name_of):
    """Makes folders x files files of `size` bytes; no two files have the
    same content (tools that look files up by digest would otherwise meet
    one digest many times). Returns the paths in checking order."""
    os.makedirs(root, exist_ok=True)
    block = _filler(size)
    paths = []
    for d in range(folders):
        folder = os.path.join(root, "d%04d" % d)
        os.makedirs(folder, exist_ok=True)
        for f in range(files):
            path = os.path.join(folder, name_of(f))
            mark = hashlib.md5(b"%d/%d" % (d, f)).digest()
            if size <= len(mark):
                _write(path, mark[:size])
            else:
                block[:len(mark)] = mark
                _write(path, block)
            paths.append(path)
    return paths


def _c_name(f):
    stem = "entry-%06d-" % f
    return stem + "n" * (C_NAME_LENGTH - len(stem))


CORPORA = {
    "A": lambda root: _tree(root, 32, 32, MIB, lambda f: "f%04d.bin" % f),
    "B": lambda root: _tree(root, 1000, 100, 4096, lambda f: "f%04d.dat" % f),
    "C": lambda root: _tree(root, 250, 1000, 8, _c_name),
    "S": lambda root: _tree(root, 1000, 100, 512, lambda f: "f%04d.txt" % f),
}


def make(work, name):
    """Makes corpus `name` in work/<name> and its list work/<name>.list;
    returns (folder, list path, number of files)."""
    root = os.path.join(work, name.lower())
    paths = CORPORA[name](root)
    listing = root + ".list"
    with open(listing, "w") as out:
        out.write("".join(p + "\n" for p in paths))
    return root, listing, len(paths)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for name in argv[2:] or sorted(CORPORA):
        folder, _, count = make(argv[1], name)
        print("%s: %d files in %s" % (name, count, folder))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
