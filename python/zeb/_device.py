"""What every open device has: its handle, its identity, closing."""

from __future__ import annotations

import ctypes
import threading
import weakref
from dataclasses import dataclass
from typing import Any, ClassVar, Optional

from . import _api
from .constants import TYPE_MASK
from .errors import ZEB_ERR_INVALID, ZebError, make_error


@dataclass(frozen=True)
class DeviceInfo:
    """What the library knows about an open device (``ZEBGetDeviceInfo``)."""

    path: str
    """The path opened: the device file, or the system path of the USB device."""
    interface_type: int
    device_type: int
    product_id: int
    """The USB product id (10 for product-10 cameras); 0 for other interfaces."""
    serial_number: int
    """The numeric serial number the device reports; 0 when it reports none."""


def _close_handle(library: _api.Library, handle: int) -> None:
    # After the library was detached at exit it has closed every device.
    if not _api.detached:
        library.ZEBClose(handle)


def invalid(library: _api.Library, doing: str) -> ZebError:
    """The error for an argument refused before it reaches the library (-22)."""
    return make_error(ZEB_ERR_INVALID, library.error_text(ZEB_ERR_INVALID), doing)


class Device:
    """An open device: a camera, a filter wheel or a focuser.

    Open it by the name the library lists (``zebcam0``, ``COM1``) or by its
    USB serial number; `domain` defaults to what the name suggests.  Close
    it with `close`, by leaving a ``with`` block (also when an exception
    leaves it), or let it be collected.

    One object may be used from several threads: its calls take turns, as
    the library needs for one device.  Different objects run side by side.
    """

    device_type: ClassVar[int] = 0

    def __init__(self, name: str, domain: Optional[int] = None) -> None:
        library = _api.library()
        self._library = library
        self.name = name
        if not isinstance(name, str) or not name or "\0" in name:
            raise invalid(library, f"cannot open {name!r}: not a device name")
        if domain is None:
            domain = self.default_domain(name)
        if (domain & TYPE_MASK) != self.device_type:
            raise invalid(
                library,
                f"cannot open {name} as a {type(self).__name__}: domain 0x{domain:04x}"
                " is not of that kind",
            )
        self.domain = domain
        handle = ctypes.c_int32(-1)
        library.check(
            library.ZEBOpen(ctypes.byref(handle), name.encode(), domain),
            f"cannot open {name} in domain 0x{domain:04x}",
        )
        self._handle: Optional[int] = handle.value
        self._lock = threading.RLock()
        self._finalizer = weakref.finalize(self, _close_handle, library, handle.value)
        try:
            self.model = self._text(library.ZEBGetModel, "read the model") or name
        except BaseException:
            self.close()
            raise

    @classmethod
    def default_domain(cls, name: str) -> int:
        """The domain a device of this kind opens in when none is given."""
        raise NotImplementedError

    # -- opening and closing ------------------------------------------------

    def close(self) -> None:
        """Closes the device; later calls raise `ZebInvalidError`.  Closing twice is harmless."""
        with self._lock:
            if self._handle is not None:
                self._handle = None
                self._finalizer()

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __enter__(self) -> Any:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<zeb.{type(self).__name__} {self.name} ({self.model}), {state}>"

    @property
    def handle(self) -> int:
        """The library's handle, for calls this package does not make itself."""
        handle = self._handle
        if handle is None:
            raise invalid(self._library, f"{self.name} is closed")
        return handle

    # -- calls -------------------------------------------------------------

    def _check(self, result: int, doing: str) -> None:
        if result < 0:
            raise self._library.error(result, f"cannot {doing} on {self.name}")

    def _call(self, function: Any, *args: Any, doing: str) -> None:
        with self._lock:
            self._check(function(self.handle, *args), doing)

    def _read(self, function: Any, kind: Any, doing: str) -> Any:
        """The value a function of (handle, pointer) writes."""
        value = kind()
        with self._lock:
            self._check(function(self.handle, ctypes.byref(value)), doing)
        return value.value

    def _text(self, function: Any, doing: str) -> str:
        buffer = ctypes.create_string_buffer(256)
        with self._lock:
            self._check(function(self.handle, buffer, len(buffer)), doing)
        return _api.decode(buffer.raw)

    # -- identity ------------------------------------------------------------

    @property
    def serial(self) -> str:
        """The USB serial number string ("" when the device has none)."""
        return self._text(self._library.ZEBGetSerialString, "read the serial number")

    @property
    def firmware(self) -> int:
        """The firmware revision (0x0220)."""
        return int(self._read(self._library.ZEBGetFWRevision, ctypes.c_int32, "read the firmware"))

    @property
    def hardware(self) -> int:
        """The hardware revision."""
        return int(self._read(self._library.ZEBGetHWRevision, ctypes.c_int32, "read the hardware"))

    @property
    def info(self) -> DeviceInfo:
        """The path the library opened, the product id and the numeric serial number."""
        record = _api.DeviceInfoRecord()
        record.size = ctypes.sizeof(record)
        with self._lock:
            result = self._library.ZEBGetDeviceInfo(self.handle, ctypes.byref(record))
        # A path too long for the record comes cut, with everything else.
        if result != -122:
            self._check(result, "read the device information")
        return DeviceInfo(
            path=_api.decode(record.path),
            interface_type=record.interface_type,
            device_type=record.device_type,
            product_id=record.product_id,
            serial_number=record.serial_number,
        )

    @property
    def status(self) -> int:
        """The device's status word (``ZEBGetDeviceStatus``)."""
        return int(
            self._read(self._library.ZEBGetDeviceStatus, ctypes.c_uint32, "read the device status")
        )
