"""`pip install .` into a fresh virtual environment (with the system's site
packages, offline, Debian's setuptools), then the package imports from
there without LD_LIBRARY_PATH and signs on to the loopback server.  The
libraries come from the build tree the tests run in (TOLVANE_BUILD_DIR), so
the step that builds them is the no-op of an up-to-date tree."""
from __future__ import annotations

import os
import subprocess
import sys
import venv
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
BUILD = os.environ.get("TOLVANE_BUILD_DIR")

SIGN_ON = """
import asyncio, tolvane
async def main() -> None:
    server = tolvane.Server()
    async with tolvane.AsyncClient() as client:
        print(await client.login("alice", "secret1", "127.0.0.1", server.port), client.logged_in)
    server.stop()
asyncio.run(main())
print(tolvane.__file__)
"""


@pytest.mark.skipif(BUILD is None, reason="run by ctest, which names the build tree")
def test_pip_install_into_a_fresh_venv_then_import_and_sign_on(tmp_path):
    env_dir = tmp_path / "venv"
    venv.create(env_dir, system_site_packages=True, with_pip=False)
    python = env_dir / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH", "TOLVANE_LIBRARY_DIR")}
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", TOLVANE_CMAKE_BUILD_DIR=str(BUILD),
               TOLVANE_PIP_BUILD_DIR=str(tmp_path / "pip-build"))
    # The system's pip, run by the venv's interpreter, installs into the venv.
    installed = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-deps", "-q",
                                str(SOURCE)], env=env, cwd=tmp_path, capture_output=True, text=True, timeout=600)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    package = next((env_dir / "lib").glob("python3*/site-packages/tolvane"))
    assert (package / "libtolvane.so.0").exists() and (package / "py.typed").exists()

    ran = subprocess.run([str(python), "-c", SIGN_ON], env=env, cwd=tmp_path, capture_output=True, text=True,
                         timeout=60)
    assert ran.returncode == 0, ran.stderr
    lines = ran.stdout.splitlines()
    assert lines[0] == "alice True"
    assert Path(lines[1]).resolve() == (package / "__init__.py").resolve()
    assert not (SOURCE / "python" / "tolvane.egg-info").exists()


def test_the_package_passes_mypy_strict_with_the_examples():
    build = Path(BUILD) if BUILD else None
    package_root = build / "python" if build else SOURCE / "python"
    examples = sorted((SOURCE / "examples" / "python").glob("*.py"))
    cache = (build if build else SOURCE / "build") / "mypy-cache"
    env = dict(os.environ, MYPYPATH=str(package_root))
    checked = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(cache),
                              "--python-executable", sys.executable, str(package_root / "tolvane"),
                              *map(str, examples)],
                             cwd=package_root, env=env, capture_output=True, text=True, timeout=300)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert "Success: no issues found" in checked.stdout
