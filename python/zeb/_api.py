"""The library's exported functions as ctypes sees them, and the one loaded library.

`PROTOTYPES` declares every function of libzeb.h and libzeb_ext.h that the
package calls, with its argument types; the return type of each is a
32-bit error number.  `library()` loads the library once per process
(`_loader`), attaches it (``ZEBLibAttach``) and detaches it when the
interpreter ends.
"""

from __future__ import annotations

import atexit
import ctypes
import threading
from ctypes import POINTER, c_char, c_char_p, c_double, c_int32, c_uint32, c_void_p
from typing import Any, Optional

from . import _loader
from .errors import ZebError, make_error

ZEB_EXT_ERROR_TEXT_SIZE = 80
ZEB_EXT_PATH_SIZE = 260


class DeviceInfoRecord(ctypes.Structure):
    """``zeb_device_info`` of libzeb_ext.h: one layout on every platform."""

    _fields_ = [
        ("size", c_uint32),
        ("interface_type", c_uint32),
        ("device_type", c_uint32),
        ("product_id", c_int32),
        ("serial_number", c_int32),
        ("path", c_char * ZEB_EXT_PATH_SIZE),
    ]


_text = POINTER(c_char)  # a buffer the library writes a text into
_int = POINTER(c_int32)
_word = POINTER(c_uint32)
_real = POINTER(c_double)

# name: argument types.  Every function returns int32_t.
PROTOTYPES: dict[str, tuple[Any, ...]] = {
    "ZEBLibAttach": (),
    "ZEBLibDetach": (),
    "ZEBGetLibVersion": (_text, c_int32),
    "ZEBSetDebugLevel": (c_char_p, c_int32),
    "ZEBCreateList": (c_uint32,),
    "ZEBDeleteList": (),
    "ZEBListFirst": (_word, _text, c_int32, _text, c_int32),
    "ZEBListNext": (_word, _text, c_int32, _text, c_int32),
    "ZEBOpen": (_int, c_char_p, c_uint32),
    "ZEBClose": (c_int32,),
    "ZEBGetModel": (c_int32, _text, c_int32),
    "ZEBGetSerialString": (c_int32, _text, c_int32),
    "ZEBGetFWRevision": (c_int32, _int),
    "ZEBGetHWRevision": (c_int32, _int),
    "ZEBLockDevice": (c_int32,),
    "ZEBUnlockDevice": (c_int32,),
    "ZEBGetDeviceStatus": (c_int32, _word),
    "ZEBGetPixelSize": (c_int32, _real, _real),
    "ZEBGetArrayArea": (c_int32, _int, _int, _int, _int),
    "ZEBGetVisibleArea": (c_int32, _int, _int, _int, _int),
    "ZEBSetExposureTime": (c_int32, c_int32),
    "ZEBSetImageArea": (c_int32, c_int32, c_int32, c_int32, c_int32),
    "ZEBSetHBin": (c_int32, c_int32),
    "ZEBSetVBin": (c_int32, c_int32),
    "ZEBSetFrameType": (c_int32, c_int32),
    "ZEBExposeFrame": (c_int32,),
    "ZEBCancelExposure": (c_int32,),
    "ZEBGetExposureStatus": (c_int32, _int),
    "ZEBGrabRow": (c_int32, c_void_p, c_int32),
    "ZEBSetTemperature": (c_int32, c_double),
    "ZEBGetTemperature": (c_int32, _real),
    "ZEBReadTemperature": (c_int32, c_int32, _real),
    "ZEBGetCoolerPower": (c_int32, _real),
    "ZEBControlShutter": (c_int32, c_int32),
    "ZEBSetCameraMode": (c_int32, c_int32),
    "ZEBGetCameraMode": (c_int32, _int),
    "ZEBGetCameraModeString": (c_int32, c_int32, _text, c_int32),
    "ZEBSetFilterPos": (c_int32, c_int32),
    "ZEBGetFilterPos": (c_int32, _int),
    "ZEBGetFilterCount": (c_int32, _int),
    "ZEBGetStepsRemaining": (c_int32, _int),
    "ZEBStepMotorAsync": (c_int32, c_int32),
    "ZEBGetStepperPosition": (c_int32, _int),
    "ZEBGetFocuserExtent": (c_int32, _int),
    "ZEBHomeDevice": (c_int32,),
    "ZEBGetExtensionVersion": (_int,),
    "ZEBGetErrorText": (c_int32, _text, c_int32),
    "ZEBGetCapabilities": (c_int32, _word),
    "ZEBGetSensorName": (c_int32, _text, c_int32),
    "ZEBGetDeviceInfo": (c_int32, POINTER(DeviceInfoRecord)),
}


def decode(raw: bytes) -> str:
    """A text the library or a device gave, up to its terminator."""
    return raw.split(b"\0", 1)[0].decode("utf-8", errors="replace")


class Library:
    """The loaded library: each function of `PROTOTYPES` as an attribute."""

    def __init__(self, loaded: _loader.LoadedLibrary) -> None:
        self.path = loaded.path
        self.stdcall = loaded.stdcall
        self._texts: dict[int, str] = {}
        for name, argtypes in PROTOTYPES.items():
            function = getattr(loaded.dll, _loader.exported_name(name, argtypes, loaded.stdcall))
            function.argtypes = argtypes
            function.restype = c_int32
            setattr(self, name, function)
        # The one call made once per row: without argument types ctypes
        # passes the handle and the width as C ints and a c_void_p as it
        # is, which saves a third of the call's cost over 16 million
        # pixels (docs/performance.md).  Same arguments, same stack bytes.
        grab_row = getattr(
            loaded.dll, _loader.exported_name("ZEBGrabRow", PROTOTYPES["ZEBGrabRow"], loaded.stdcall)
        )
        grab_row.restype = c_int32
        self.grab_row_unchecked = grab_row

    def __getattr__(self, name: str) -> Any:  # the functions, for type checkers
        raise AttributeError(name)

    def error_text(self, errno: int) -> str:
        """The library's text for an error number (``ZEBGetErrorText``)."""
        text = self._texts.get(errno)
        if text is None:
            buffer = ctypes.create_string_buffer(ZEB_EXT_ERROR_TEXT_SIZE)
            if self.ZEBGetErrorText(errno, buffer, len(buffer)) != 0:
                return "unknown error"
            text = self._texts[errno] = decode(buffer.raw)
        return text

    def error(self, errno: int, doing: str) -> ZebError:
        """The exception for `errno` while `doing`, with the library's text."""
        return make_error(errno, self.error_text(errno), doing)

    def check(self, result: int, doing: str) -> None:
        """Raises the exception for a failed call (a result below 0)."""
        if result < 0:
            raise self.error(result, doing)


_lock = threading.Lock()
_library: Optional[Library] = None
# Set at exit, once the library has been detached: nothing calls it after.
detached = False


def library() -> Library:
    """The library, loaded and attached on the first call of the process."""
    global _library
    if _library is None:
        with _lock:
            if _library is None:
                loaded = Library(_loader.load())
                loaded.ZEBLibAttach()
                atexit.register(_detach, loaded)
                _library = loaded
    return _library


def _detach(loaded: Library) -> None:
    """Detaches at exit; the library closes the devices still open then."""
    global detached
    with _lock:
        detached = True
        loaded.ZEBLibDetach()
