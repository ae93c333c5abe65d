"""The package's tests run on the simulator, against the library ZEB_LIBRARY names.

CTest runs them (tests/python/CMakeLists.txt) with ZEB_LIBRARY and ZEB_TOOL
set to the build's libzeb.so and zeb.  By hand, from the top of the tree:

    ZEB_LIBRARY=build/linux/libzeb/Release/libzeb.so \\
    ZEB_TOOL=build/linux/bin/Release/zeb /usr/bin/python3 -m pytest tests/python

The package is the one in python/.  Every test process sees the devices of
devices.json (the default set at a fiftieth of real time, and two cameras
that see the test pattern), with settings and device locks in a folder of
its own.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Optional

import pytest

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
PACKAGE_DIR = ROOT / "python"
DEVICES = HERE / "devices.json"

sys.path.insert(0, str(PACKAGE_DIR))
# The simulator reads ZEB_SIM when the library first looks at a device.
_private = tempfile.mkdtemp(prefix="zeb-python-tests-")
os.environ.update(
    ZEB_SIM=str(DEVICES),
    ZEB_MACHINE_CONFIG_DIR=os.path.join(_private, "machine"),
    ZEB_USER_CONFIG_DIR=os.path.join(_private, "user"),
    ZEB_LOCK_DIR=os.path.join(_private, "locks"),
)
os.makedirs(os.environ["ZEB_LOCK_DIR"])


def pytest_sessionfinish(session: pytest.Session, exitstatus: int) -> None:
    shutil.rmtree(_private, ignore_errors=True)


def run_python(
    code: str, env: Optional[dict[str, str]] = None, timeout: float = 300
) -> subprocess.CompletedProcess:
    """Runs `code` in a new interpreter that imports this package, with this process's
    environment (the simulator, the library) and `env` on top."""
    environment = dict(os.environ)
    environment["PYTHONPATH"] = str(PACKAGE_DIR)
    environment.update(env or {})
    return subprocess.run(
        [sys.executable, "-c", code],
        env=environment,
        capture_output=True,
        text=True,
        timeout=timeout,
    )


@pytest.fixture(scope="session")
def zeb_tool() -> str:
    """The zeb command line of the same build (ZEB_TOOL)."""
    tool = os.environ.get("ZEB_TOOL")
    if not tool or not os.access(tool, os.X_OK):
        pytest.fail("ZEB_TOOL must name the zeb program of the build under test")
    return tool
