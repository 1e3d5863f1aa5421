"""The build step behind `pip install .` (pyproject.toml): setuptools' own
build_py, which also builds the engine's library and the loopback server's
with CMake and puts them inside the package, next to a _paths.py that names
the package's folder, so `import tolvane` needs no LD_LIBRARY_PATH.

setuptools (Debian's python3-setuptools and python3-wheel) rather than a
CMake-driven backend: Debian 12 packages no scikit-build-core, and this is
all the glue the library needs.

Environment:
  TOLVANE_CMAKE_BUILD_DIR  an existing CMake build tree to take the libraries
                           from (built there first); otherwise one is made
                           under the build folder (Release, no tests).
  TOLVANE_PIP_BUILD_DIR    setuptools' build folder (default build/pip).
  CMAKE_BUILD_PARALLEL_LEVEL  jobs for the CMake build (default: the cores).
"""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

ROOT = Path(__file__).resolve().parent
BUILD = Path(os.environ.get("TOLVANE_PIP_BUILD_DIR", ROOT / "build" / "pip")).resolve()
LIBRARIES = ("tolvane_shared", "tolvane_loopback")


def cmake(*args: str) -> None:
    print("cmake", *args, flush=True)
    subprocess.run(["cmake", *args], check=True)


def built_libraries(tree: Path) -> list[Path]:
    engine = sorted(tree.glob("src/libtolvane.so.*.*.*")) or sorted(tree.glob("src/libtolvane.so.*"))
    loopback = sorted(tree.glob("src/libtolvane-loopback.so"))
    if not engine or not loopback:
        sys.exit(f"setup.py: no libtolvane.so.* and libtolvane-loopback.so under {tree}/src")
    return [engine[-1], loopback[0]]


class BuildWithLibraries(build_py):
    def run(self) -> None:
        super().run()
        given = os.environ.get("TOLVANE_CMAKE_BUILD_DIR")
        tree = Path(given).resolve() if given else BUILD / "cmake"
        if not (tree / "CMakeCache.txt").exists():
            cmake("-S", str(ROOT), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release", "-DTOLVANE_BUILD_TESTS=OFF",
                  "-DTOLVANE_BUILD_BENCH=OFF", "-DTOLVANE_BUILD_APPS=ON")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2))
        cmake("--build", str(tree), "--target", *LIBRARIES, "--parallel", jobs)
        package = Path(self.build_lib) / "tolvane"
        engine, loopback = built_libraries(tree)
        # The engine under its soname, as the loopback library names it.
        shutil.copy2(engine, package / "libtolvane.so.0")
        shutil.copy2(loopback, package / loopback.name)
        (package / "_paths.py").write_text(
            "# Written by setup.py: the libraries are in the package's own folder.\n"
            "import os\n\n"
            "ENGINE_DIR = os.path.dirname(os.path.abspath(__file__))\n"
            'ENGINE_LIBRARY = "libtolvane.so.0"\n'
            "LOOPBACK_DIR = ENGINE_DIR\n"
            f'LOOPBACK_LIBRARY = "{loopback.name}"\n')


class WithLibraries(Distribution):
    """Holds native libraries: the wheel is for this platform and Python."""

    def has_ext_modules(self) -> bool:
        return True


BUILD.mkdir(parents=True, exist_ok=True)
setup(cmdclass={"build_py": BuildWithLibraries}, distclass=WithLibraries,
      options={"build": {"build_base": str(BUILD)}, "egg_info": {"egg_base": str(BUILD)}})
