"""setuptools' part of the build (the metadata is in pyproject.toml): writes
vesk2/_install.py with the library folder that build_backend.library_folder
finds."""

import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

sys.path.insert(0, str(Path(__file__).resolve().parent))
import build_backend  # noqa: E402


class BuildPy(build_py):
    def run(self):
        super().run()
        folder = build_backend.library_folder()
        if folder:
            target = Path(self.build_lib) / "vesk2" / "_install.py"
            target.write_text(build_backend.install_module(folder))


setup(cmdclass={"build_py": BuildPy})
