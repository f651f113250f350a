# SPDX-License-Identifier: MIT
"""Builds the Python module with the project's own CMake (see pyproject.toml): the extension
ambrevil._ambrevil is CMake's target ambrevil_python, configured for the interpreter that runs
this build and written straight into the package folder of the wheel."""

import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def cmake_project_version():
    """The VERSION of CMakeLists.txt's project(): the one place the version is written."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"^project\(\s*\w+\s+VERSION\s+([0-9][0-9.]*)", text, re.MULTILINE)
    if not found:
        sys.exit("setup.py: no project(... VERSION x.y.z ...) in CMakeLists.txt")
    return found.group(1)


class CMakeExtension(Extension):
    """An extension that CMake builds: its target, with no sources for setuptools."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # The folder the extension's file must land in, inside the wheel's tree.
        package_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_type = "Debug" if self.debug else "Release"
        # Kept between builds of the same tree, so that a second `pip install .` is quick.
        build_dir = Path(self.build_temp).resolve() / "cmake"
        args = [
            f"-DCMAKE_BUILD_TYPE={build_type}",
            f"-DPython3_EXECUTABLE={sys.executable}",
            f"-DAMBREVIL_PYTHON_PACKAGE_DIR={package_dir}",
            "-DAMBREVIL_BUILD_PYTHON=ON",
            "-DAMBREVIL_BUILD_TESTS=OFF",
            "-DAMBREVIL_BUILD_BENCH=OFF",
            "-DAMBREVIL_BUILD_UI=OFF",
        ]
        try:
            import pybind11  # pybind11 from PyPI in an isolated build; Debian's is found by CMake
        except ImportError:
            pass
        else:
            args.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        # Further settings, as in pybind11's example: CMAKE_ARGS="-DAMBREVIL_... -D...".
        args += os.environ.get("CMAKE_ARGS", "").split()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(self.parallel or os.cpu_count())
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), *args], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", ext.target,
                        "--parallel", jobs], check=True)


setup(
    version=cmake_project_version(),
    packages=["ambrevil"],
    package_dir={"": "src/python"},
    package_data={"ambrevil": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("ambrevil._ambrevil", target="ambrevil_python")],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the CMake build folders of the tree (build/, build-*/), not inside one of them.
    options={"build": {"build_base": "build-python"}},
    zip_safe=False,
)
