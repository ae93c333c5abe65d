"""The devices the library finds (``zeb list``)."""

from __future__ import annotations

import ctypes
import threading
from typing import NamedTuple, Optional, Union

from . import _api
from . import constants as c
from ._device import invalid
from .camera import Camera
from .errors import ZEB_ERR_NO_MORE
from .stepper import FilterWheel, Focuser

KINDS = {"camera": c.TYPE_CAMERA, "filterwheel": c.TYPE_FILTERWHEEL, "focuser": c.TYPE_FOCUSER}
_CLASSES = {c.TYPE_CAMERA: Camera, c.TYPE_FILTERWHEEL: FilterWheel, c.TYPE_FOCUSER: Focuser}

# The library has one process-wide list (ZEBCreateList ... ZEBDeleteList).
_list_lock = threading.Lock()


class DeviceEntry(NamedTuple):
    """One device the library found: its domain, the name to open it by, and its model."""

    domain: int
    name: str
    model: str

    @property
    def kind(self) -> str:
        """``camera``, ``filterwheel``, ``focuser``, or ``other``."""
        for kind, device_type in KINDS.items():
            if self.domain & c.TYPE_MASK == device_type:
                return kind
        return "other"

    def open(self) -> Union[Camera, FilterWheel, Focuser]:
        """Opens the device as the object of its kind."""
        device_class = _CLASSES.get(self.domain & c.TYPE_MASK)
        if device_class is None:
            raise invalid(_api.library(), f"cannot open {self.name}: not a known kind of device")
        return device_class(self.name, self.domain)


def devices(kind: Optional[str] = None, domain: Optional[int] = None) -> list[DeviceEntry]:
    """The cameras, filter wheels and focusers the library finds, on every interface.

    `kind` (``camera``, ``filterwheel``, ``focuser``) or `domain` (a domain
    number, such as 0x0102 for the USB cameras) narrows the search.  Each
    candidate is opened for a moment to learn its model.
    """
    library = _api.library()
    if domain is not None:
        domains = [domain]
    elif kind is not None:
        if kind not in KINDS:
            raise invalid(library, f"kind {kind!r} is none of {', '.join(KINDS)}")
        domains = [KINDS[kind]]
    else:
        domains = list(KINDS.values())
    found: list[DeviceEntry] = []
    entry_domain = ctypes.c_uint32()
    name = ctypes.create_string_buffer(256)
    model = ctypes.create_string_buffer(256)
    with _list_lock:
        for searched in domains:
            library.check(
                library.ZEBCreateList(searched), f"cannot list domain 0x{searched:04x}"
            )
            try:
                step = library.ZEBListFirst
                while True:
                    result = step(ctypes.byref(entry_domain), name, 256, model, 256)
                    if result == ZEB_ERR_NO_MORE:
                        break
                    library.check(result, f"cannot list domain 0x{searched:04x}")
                    found.append(
                        DeviceEntry(
                            entry_domain.value, _api.decode(name.raw), _api.decode(model.raw)
                        )
                    )
                    step = library.ZEBListNext
            finally:
                library.ZEBDeleteList()
    return found
