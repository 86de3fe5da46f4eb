"""Build hook of the package (the metadata is in pyproject.toml).

Records where the library lies, so that the installed package finds it
without VESK2_LIBRARY: the folder VESK2_LIBDIR names when it is set at
install time, else the build of the source tree the package is built from
(build/bin beside python/) when it holds the library.
"""

import os
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

LIBRARY_FILES = ("libvesk2.so.1", "libvesk2.so", "vesk2.dll")


def library_folder():
    given = os.environ.get("VESK2_LIBDIR")
    if given:
        return str(Path(given).absolute())
    tree = Path(__file__).resolve().parent.parent / "build" / "bin"
    if any((tree / name).exists() for name in LIBRARY_FILES):
        return str(tree)
    return None


class BuildPy(build_py):
    def run(self):
        super().run()
        folder = library_folder()
        if folder:
            target = Path(self.build_lib) / "vesk2" / "_install.py"
            target.write_text("# Written when the package was built: the library folder.\n"
                              f"LIBDIR = {folder!r}\n")


setup(cmdclass={"build_py": BuildPy})
