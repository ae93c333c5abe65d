"""libzeb from Python: cameras, filter wheels and focusers, with images as numpy arrays.

::

    import zeb

    for device in zeb.devices():
        print(device.domain, device.name, device.model)

    with zeb.Camera("zebcam0") as cam:
        cam.cool_to(-10, wait=True)
        image = cam.expose(30, binning=2)          # numpy uint16, top row first
        zeb.write_fits("m42.fits", image, cam.last_frame)

The package calls the shared library (libzeb.so, libzeb.dll) through
ctypes: no compiling.  It finds the library through ``ZEB_LIBRARY``, beside
the package, where ``cmake --install`` put it, or on the system's library
path.  Set ``ZEB_SIM=default`` before the first call to work with the
simulated devices.  See docs/python.md.
"""

from __future__ import annotations

import ctypes
from typing import Optional

from . import _api
from .camera import Camera
from .constants import Capability
from .errors import (
    ExposureAbortedError,
    LibraryNotFoundError,
    ZebError,
    ZebInvalidError,
    ZebIOError,
    ZebNoDeviceError,
    ZebNoMemoryError,
    ZebNoMoreError,
    ZebNotSupportedError,
    ZebTimeoutError,
    ZebTooLongError,
)
from .fits import write_fits
from .frame import FrameInfo
from .listing import DeviceEntry, devices
from .stepper import FilterWheel, Focuser
from ._device import DeviceInfo

__version__ = "1.99"

__all__ = [
    "Camera",
    "Capability",
    "DeviceEntry",
    "DeviceInfo",
    "ExposureAbortedError",
    "FilterWheel",
    "Focuser",
    "FrameInfo",
    "LibraryNotFoundError",
    "ZebError",
    "ZebIOError",
    "ZebInvalidError",
    "ZebNoDeviceError",
    "ZebNoMemoryError",
    "ZebNoMoreError",
    "ZebNotSupportedError",
    "ZebTimeoutError",
    "ZebTooLongError",
    "devices",
    "error_text",
    "library_path",
    "library_version",
    "set_log",
    "write_fits",
]


def library_path() -> str:
    """Where the library was loaded from (loading it if it was not yet)."""
    return _api.library().path


def library_version() -> str:
    """The library's banner (``ZEBGetLibVersion``)."""
    library = _api.library()
    buffer = ctypes.create_string_buffer(256)
    library.check(library.ZEBGetLibVersion(buffer, len(buffer)), "cannot read the version")
    return _api.decode(buffer.raw)


def error_text(errno: int) -> str:
    """The library's text for an error number: ``error_text(-19)`` is "no such device"."""
    return _api.library().error_text(errno)


def set_log(path: Optional[str], level: int = 7) -> None:
    """Appends the library's log to the file `path` (level: 1 info, 2 warnings, 4 failures,
    7 all); `set_log(None, 0)` stops it."""
    library = _api.library()
    library.check(
        library.ZEBSetDebugLevel(None if path is None else path.encode(), level),
        "cannot set the library's log",
    )
