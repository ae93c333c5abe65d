"""The exceptions the package raises.

Every failure is a `ZebError`.  One that the library reported carries its
error number (`ZebError.errno`, negative, as the library returns it) and the
library's text for it (`ZebError.text`, from ``ZEBGetErrorText``); the class
tells the number apart::

    try:
        zeb.Camera("zebcam7")
    except zeb.ZebNoDeviceError as error:
        print(error.errno, error.text)    # -19 no such device

Failures the package finds itself (a wait that ran out of time, an
exposure aborted from another thread, the library not found) have no
library number: their `errno` is None.  Arguments the package refuses
before they reach the library raise `ZebInvalidError` (-22), as the library
would; it is a `ValueError` too.
"""

from __future__ import annotations

from typing import Optional

ZEB_OK = 0
ZEB_ERR_IO = -5
ZEB_ERR_NO_MORE = -9
ZEB_ERR_NO_MEMORY = -12
ZEB_ERR_NOT_SUPPORTED = -14
ZEB_ERR_NO_DEVICE = -19
ZEB_ERR_INVALID = -22
ZEB_ERR_TOO_LONG = -122


class ZebError(Exception):
    """A failure of the library, a device or the package.

    `errno` is the library's error number (None when the package found the
    failure itself), `text` the library's text for it, and the message says
    what was being done: ``cannot open zebcam7 in domain 0x0102: -19 (no
    such device)``.
    """

    def __init__(self, message: str, errno: Optional[int] = None, text: str = "") -> None:
        super().__init__(message)
        self.errno = errno
        self.text = text


class ZebIOError(ZebError):
    """-5: a transfer failed or moved too few bytes, or no data arrived."""


class ZebNoMoreError(ZebError):
    """-9: the end of a device list."""


class ZebNoMemoryError(ZebError):
    """-12: the library ran out of memory."""


class ZebNotSupportedError(ZebError):
    """-14: the device or its firmware does not do that."""


class ZebNoDeviceError(ZebError):
    """-19: no such device, or its lock could not be taken."""


class ZebInvalidError(ZebError, ValueError):
    """-22: a bad handle, argument, domain or command."""


class ZebTooLongError(ZebError):
    """-122: a text did not fit its buffer."""


class ZebTimeoutError(ZebError, TimeoutError):
    """A wait (cooling, a motion, an exposure that stopped advancing) ran out of time."""


class ExposureAbortedError(ZebError):
    """The exposure was aborted (`Camera.abort`) before its image was read."""


class LibraryNotFoundError(ZebError):
    """The shared library could not be loaded; the message lists every place tried."""


_BY_NUMBER: dict[int, type[ZebError]] = {
    ZEB_ERR_IO: ZebIOError,
    ZEB_ERR_NO_MORE: ZebNoMoreError,
    ZEB_ERR_NO_MEMORY: ZebNoMemoryError,
    ZEB_ERR_NOT_SUPPORTED: ZebNotSupportedError,
    ZEB_ERR_NO_DEVICE: ZebNoDeviceError,
    ZEB_ERR_INVALID: ZebInvalidError,
    ZEB_ERR_TOO_LONG: ZebTooLongError,
}


def error_class(errno: int) -> type[ZebError]:
    """The exception class of a library error number (`ZebError` for one it does not know)."""
    return _BY_NUMBER.get(errno, ZebError)


def make_error(errno: int, text: str, doing: str) -> ZebError:
    """The exception for error `errno` while `doing` ("cannot set the exposure time on zebcam0")."""
    return error_class(errno)(f"{doing}: {errno} ({text})", errno, text)
