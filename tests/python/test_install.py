"""The package as users get it: from `cmake --install`, and from pip without a network.

These need the build tree (ZEB_BUILD_DIR and ZEB_BUILD_CONFIG, which CTest
gives); run by hand without them they are skipped.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import PACKAGE_DIR

BUILD_DIR = os.environ.get("ZEB_BUILD_DIR")
BUILD_CONFIG = os.environ.get("ZEB_BUILD_CONFIG", "")
needs_build = pytest.mark.skipif(not BUILD_DIR, reason="ZEB_BUILD_DIR names no build tree")

USE = (
    "import zeb\n"
    "print(zeb.__file__)\n"
    "print(zeb.library_path())\n"
    "print(' '.join(d.name for d in zeb.devices(kind='camera')))\n"
)


def plain_environment(**extra: str) -> dict[str, str]:
    """This environment for tools that are not the package: no sanitizer runtime preloaded."""
    environment = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ZEB_LIBRARY")}
    environment.pop("PYTHONPATH", None)
    environment.update(extra)
    return environment


def run(command: list[str], **options) -> subprocess.CompletedProcess:
    done = subprocess.run(command, capture_output=True, text=True, timeout=600, **options)
    assert done.returncode == 0, f"{command}:\n{done.stdout}\n{done.stderr}"
    return done


def interpreter_paths() -> list[str]:
    return run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"]).stdout.split()


@needs_build
@pytest.mark.parametrize("prefix", ["/usr", "/usr/local"])
def test_cmake_install_puts_the_package_where_the_interpreter_looks(tmp_path, prefix):
    run(
        ["cmake", "--install", BUILD_DIR, "--config", BUILD_CONFIG, "--prefix", prefix,
         "--component", "python"],
        env=plain_environment(DESTDIR=str(tmp_path)),
    )
    packages = list(tmp_path.rglob("zeb/__init__.py"))
    assert len(packages) == 1
    site = "/" + str(packages[0].parent.parent.relative_to(tmp_path))
    assert site in interpreter_paths()
    assert (packages[0].parent / "_installed.py").exists()
    assert (packages[0].parent / "py.typed").exists()


@needs_build
def test_the_installed_package_finds_the_installed_library(tmp_path):
    prefix = tmp_path / "prefix"
    run(
        ["cmake", "--install", BUILD_DIR, "--config", BUILD_CONFIG, "--prefix", str(prefix)],
        env=plain_environment(),
    )
    (package,) = prefix.rglob("zeb/__init__.py")
    # Neither ZEB_LIBRARY nor the source tree: what the install left must do.
    environment = {k: v for k, v in os.environ.items() if k != "ZEB_LIBRARY"}
    environment["PYTHONPATH"] = str(package.parent.parent)
    done = run([sys.executable, "-c", USE], env=environment, cwd=tmp_path)
    file, library, cameras = done.stdout.splitlines()
    assert Path(file).parent == package.parent
    assert Path(library).resolve().parent == next(prefix.rglob("libzeb.so.1")).resolve().parent
    assert "zebcam0" in cameras.split()


def test_pip_installs_from_the_source_tree_without_a_network(tmp_path):
    # A copy, so that the build leaves nothing in the source tree.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_DIR, source, ignore=shutil.ignore_patterns("__pycache__", "CMakeLists.txt"))
    venv = tmp_path / "venv"
    environment = plain_environment(PIP_CACHE_DIR=str(tmp_path / "cache"))
    run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], env=environment)
    python = str(venv / "bin" / "python")
    run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
         "--disable-pip-version-check", str(source)],
        env=environment,
        cwd=tmp_path,
    )
    environment = dict(os.environ)
    environment.pop("PYTHONPATH", None)
    done = run([python, "-c", USE], env=environment, cwd=tmp_path)
    file, library, cameras = done.stdout.splitlines()
    assert Path(file).is_relative_to(venv)
    assert library == os.environ["ZEB_LIBRARY"]
    assert "zebcam0" in cameras.split()
