"""Cameras: exposures into numpy arrays, cooling, readout modes."""

from __future__ import annotations

import contextlib
import ctypes
import math
import threading
import time
from dataclasses import dataclass, replace
from datetime import datetime, timezone
from typing import Iterator, Optional, Sequence, Union

import numpy as np

from . import constants as c
from ._device import Device, invalid
from .errors import ZEB_ERR_INVALID, ZEB_ERR_IO, ExposureAbortedError, ZebError, ZebTimeoutError
from .frame import FrameInfo

Binning = Union[int, Sequence[int]]
Area = tuple[int, int, int, int]

# A camera that shows no change for this long has stopped working.
STALL_SECONDS = 60.0


def utc_now() -> str:
    """``2024-05-01T21:04:05.250``: UTC, to the millisecond."""
    now = datetime.now(timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + f"{now.microsecond // 1000:03d}"


def _towards_zero(numerator: int, denominator: int) -> int:
    quotient = abs(numerator) // denominator
    return quotient if numerator >= 0 else -quotient


class _AbortFlag:
    """An abort request: an event to wake a wait, and a plain flag the row loop reads cheaply."""

    def __init__(self) -> None:
        self.flag = False
        self._event = threading.Event()

    def set(self) -> None:
        self.flag = True
        self._event.set()

    def clear(self) -> None:
        self.flag = False
        self._event.clear()

    def wait(self, seconds: float) -> None:
        self._event.wait(seconds)


@dataclass
class _Plan:
    """An exposure started and not yet read."""

    columns: int
    rows: int
    info: FrameInfo


class Camera(Device):
    """A camera, opened by its name (``zebcam0``, ``ccdpar0``) or its USB serial number.

    ::

        with zeb.Camera("zebcam0") as cam:
            cam.cool_to(-10, wait=True)
            image = cam.expose(30, binning=2)

    The domain defaults to the parallel-port camera's for ``ccdpar0``,
    ``ccdpar1``, ... and to the USB camera's for anything else.
    """

    device_type = c.TYPE_CAMERA

    def __init__(self, name: str, domain: Optional[int] = None) -> None:
        super().__init__(name, domain)
        self._exposing = threading.Lock()
        self._abort = _AbortFlag()
        self._plan: Optional[_Plan] = None
        self._geometry: Optional[tuple[Area, Area, tuple[float, float]]] = None
        self._set_point: Optional[float] = None
        self.last_frame: Optional[FrameInfo] = None
        """What is known about the last image read (for `write_fits`)."""

    @classmethod
    def default_domain(cls, name: str) -> int:
        parallel = name.lower().startswith("ccdpar") and len(name) > len("ccdpar")
        return c.TYPE_CAMERA | (c.IFACE_PARALLEL if parallel else c.IFACE_USB)

    # -- what the camera is --------------------------------------------------

    @property
    def sensor(self) -> str:
        """The sensor's name as the camera reports it ("KAF-3200ME"); "" when it has none."""
        return self._text(self._library.ZEBGetSensorName, "read the sensor's name")

    def _areas(self) -> tuple[Area, Area, tuple[float, float]]:
        # A camera's geometry does not change while it is open.
        if self._geometry is None:
            array = self._area(self._library.ZEBGetArrayArea, "read the sensor's geometry")
            visible = self._area(self._library.ZEBGetVisibleArea, "read the sensor's geometry")
            width, height = ctypes.c_double(), ctypes.c_double()
            with self._lock:
                result = self._library.ZEBGetPixelSize(
                    self.handle, ctypes.byref(width), ctypes.byref(height)
                )
            # Cameras give the size as a single-precision number
            # (6.80000019...): a tenth of a nanometre is plenty.
            pixel = (0.0, 0.0) if result else (round(width.value, 4), round(height.value, 4))
            self._geometry = (array, visible, pixel)
        return self._geometry

    def _area(self, function: object, doing: str) -> Area:
        corners = [ctypes.c_int32() for _ in range(4)]
        with self._lock:
            self._check(function(self.handle, *map(ctypes.byref, corners)), doing)  # type: ignore
        x0, y0, x1, y1 = (corner.value for corner in corners)
        return (x0, y0, x1, y1)

    @property
    def array_area(self) -> Area:
        """The whole sensor, overscan included: (x0, y0, x1, y1), lower right exclusive."""
        return self._areas()[0]

    @property
    def visible_area(self) -> Area:
        """The light-sensitive part of the sensor: the default image area."""
        return self._areas()[1]

    @property
    def pixel_size(self) -> tuple[float, float]:
        """An unbinned pixel's width and height in microns ((0, 0) when not reported)."""
        return self._areas()[2]

    @property
    def capabilities(self) -> c.Capability:
        """What the camera can do; `Capability.NONE` for cameras that report nothing."""
        word = self._read(self._library.ZEBGetCapabilities, ctypes.c_uint32, "read the capabilities")
        return c.Capability(word)

    @property
    def modes(self) -> list[str]:
        """The names of the camera's readout modes, mode 0 first ([] when it reports none)."""
        names: list[str] = []
        buffer = ctypes.create_string_buffer(64)
        with self._lock:
            # The first number without a name (-22) ends the list.
            for mode in range(64):
                result = self._library.ZEBGetCameraModeString(self.handle, mode, buffer, 64)
                if result == ZEB_ERR_INVALID or (result < 0 and mode == 0):
                    break
                self._check(result, f"read the name of mode {mode}")
                names.append(buffer.value.decode("utf-8", errors="replace"))
        return names

    @property
    def mode(self) -> int:
        """The readout mode: its number, set by number or by name (one of `modes`)."""
        return int(self._read(self._library.ZEBGetCameraMode, ctypes.c_int32, "read the mode"))

    @mode.setter
    def mode(self, mode: Union[int, str]) -> None:
        if isinstance(mode, str):
            names = self.modes
            if mode not in names:
                raise invalid(self._library, f"{self.name} has no mode {mode!r} (it has {names})")
            mode = names.index(mode)
        self._call(self._library.ZEBSetCameraMode, int(mode), doing=f"set mode {mode}")

    # -- temperature -----------------------------------------------------------

    @property
    def temperature(self) -> float:
        """The sensor's temperature in degrees Celsius."""
        return float(
            self._read(self._library.ZEBGetTemperature, ctypes.c_double, "read the temperature")
        )

    @property
    def cooler_power(self) -> float:
        """The cooler's power in percent (negative while it warms the sensor)."""
        return float(
            self._read(self._library.ZEBGetCoolerPower, ctypes.c_double, "read the cooler power")
        )

    @property
    def set_point(self) -> Optional[float]:
        """The set point this object last gave the cooler (cameras do not report theirs)."""
        return self._set_point

    def cool_to(
        self,
        celsius: float,
        wait: bool = False,
        within: float = 0.5,
        timeout: float = 900.0,
        poll: float = 0.2,
    ) -> float:
        """Regulates the sensor to `celsius`; with `wait`, until it is within `within` degrees.

        Returns the sensor's temperature.  A wait that runs out of `timeout`
        seconds raises `ZebTimeoutError`; the cooler keeps its set point
        either way.
        """
        if not -100 <= celsius <= 100 or within <= 0:
            raise invalid(self._library, f"cannot cool {self.name} to {celsius} C")
        self._call(self._library.ZEBSetTemperature, float(celsius), doing="set the temperature")
        self._set_point = float(celsius)
        deadline = time.monotonic() + timeout
        while True:
            now = self.temperature
            if not wait or abs(now - celsius) <= within:
                return now
            if time.monotonic() >= deadline:
                raise ZebTimeoutError(
                    f"{self.name} did not reach {celsius:.2f} C within {timeout:g} s:"
                    f" it is at {now:.2f} C"
                )
            time.sleep(poll)

    # -- exposures -------------------------------------------------------------

    def expose(
        self,
        seconds: float,
        frame: str = "light",
        binning: Binning = 1,
        area: Optional[Area] = None,
        out: Optional[np.ndarray] = None,
    ) -> np.ndarray:
        """Takes an image and returns it: rows of ``uint16`` pixels, the top row first.

        `frame` is ``light``, ``dark`` (shutter closed), ``bias`` (shutter
        closed, 0 seconds) or ``flat`` (a light frame, marked as a flat).
        `binning` is N or (horizontal, vertical).  `area` is the part of the
        sensor to read, (x0, y0, x1, y1) in unbinned sensor pixels, x1 and y1
        not included; the default is `visible_area`.  The image has
        (x1 - x0) // h columns and (y1 - y0) // v rows.

        The library writes each row straight into the array: a new one, or
        `out` when given (a writable ``uint16`` array of that shape whose
        rows are contiguous, such as a slice of a stack).  `last_frame`
        then describes the image.  On any failure, an interrupt included,
        the exposure is cancelled so the camera is ready for the next.
        """
        if out is not None:
            # A wrong array is refused before the camera is touched.
            plan = self._planned(seconds, frame, binning, area)
            self._target(out, plan.rows, plan.columns)
        with self._exposing:
            self.start_exposure(seconds, frame, binning, area)
            self.wait_for_exposure()
            return self.read_image(out)

    def start_exposure(
        self,
        seconds: float,
        frame: str = "light",
        binning: Binning = 1,
        area: Optional[Area] = None,
    ) -> None:
        """Sends the settings and starts the exposure (`expose` without the wait and the read).

        For programs that do something else meanwhile; follow it with
        `wait_for_exposure` and `read_image`, from the same thread.
        """
        plan = self._planned(seconds, frame, binning, area)
        library = self._library
        info = plan.info
        x0, y0 = info.area[0], info.area[1]
        self._abort.clear()
        with self._lock, self._device_locked():
            handle = self.handle
            state = ctypes.c_uint32(c.CAMERA_STATUS_UNKNOWN)
            if library.ZEBGetDeviceStatus(
                handle, ctypes.byref(state)
            ) == 0 and state.value != c.CAMERA_STATUS_UNKNOWN and (
                state.value & c.CAMERA_STATUS_MASK
            ) in (c.CAMERA_STATUS_EXPOSING, c.CAMERA_STATUS_READING_CCD):
                raise ZebError(f"{self.name} is busy: it is taking an image already")
            # The shutter under the camera's control, no external trigger.
            self._check(library.ZEBControlShutter(handle, c.SHUTTER_CLOSE), "take the shutter")
            self._check(
                library.ZEBSetFrameType(handle, c.FRAMES[frame][0]), "set the frame type"
            )
            h, v = info.binning
            self._check(library.ZEBSetHBin(handle, h), f"bin {h} x {v}")
            self._check(library.ZEBSetVBin(handle, v), f"bin {h} x {v}")
            self._check(
                library.ZEBSetImageArea(handle, x0, y0, x0 + plan.columns, y0 + plan.rows),
                "set the image area",
            )
            milliseconds = round(info.seconds * 1000)
            self._check(library.ZEBSetExposureTime(handle, milliseconds), "set the exposure time")
            temperature = ctypes.c_double()
            if library.ZEBGetTemperature(handle, ctypes.byref(temperature)) == 0:
                info = replace(info, temperature=temperature.value)
            info = replace(info, start=utc_now(), set_point=self._set_point)
            self._check(library.ZEBExposeFrame(handle), "start the exposure")
            self._plan = _Plan(plan.columns, plan.rows, info)

    def wait_for_exposure(self) -> None:
        """Waits until the exposure is over and its image waits to be read.

        Raises `ExposureAbortedError` when `abort` ends it, and
        `ZebTimeoutError` when the camera shows no progress for a minute.
        A failure cancels the exposure.
        """
        self._started()
        try:
            self._wait()
        except BaseException:
            self._cancel()
            raise

    def _wait(self) -> None:
        library = self._library
        remaining, state = ctypes.c_int32(), ctypes.c_uint32()
        last: tuple[int, int] = (-1, -1)
        last_change = time.monotonic()
        while True:
            with self._lock:
                handle = self.handle
                self._check(
                    library.ZEBGetExposureStatus(handle, ctypes.byref(remaining)),
                    "read the exposure status",
                )
                # Cameras without a state word report it unknown.
                state.value = c.CAMERA_STATUS_UNKNOWN
                self._check(
                    library.ZEBGetDeviceStatus(handle, ctypes.byref(state)), "read the device status"
                )
            if self._abort.flag:
                raise ExposureAbortedError(f"the exposure on {self.name} was aborted")
            word = state.value
            reports = word != c.CAMERA_STATUS_UNKNOWN
            if remaining.value <= 0 and (
                not reports
                or word & c.CAMERA_DATA_READY
                or (word & c.CAMERA_STATUS_MASK) == c.CAMERA_STATUS_IDLE
            ):
                return
            if (remaining.value, word) != last:
                last = (remaining.value, word)
                last_change = time.monotonic()
            elif time.monotonic() - last_change > STALL_SECONDS:
                raise ZebTimeoutError(f"{self.name} stopped answering: the exposure did not end")
            self._abort.wait(0.1 if remaining.value > 1000 else 0.02)

    def read_image(self, out: Optional[np.ndarray] = None) -> np.ndarray:
        """Reads the image of the exposure that ended, row by row into `out` or a new array.

        A failed download cancels the exposure; a wrong `out` leaves it to be
        read into another.
        """
        if self._abort.flag:
            raise ExposureAbortedError(f"the exposure on {self.name} was aborted")
        plan = self._started()
        image = self._target(out, plan.rows, plan.columns)
        try:
            self._download(plan, image)
        except BaseException:
            self._cancel()
            raise
        self.last_frame = plan.info
        return image

    def _download(self, plan: _Plan, image: np.ndarray) -> None:
        columns, rows = plan.columns, plan.rows
        library = self._library
        grab = library.grab_row_unchecked
        abort = self._abort
        # Each row goes straight into the array's memory: the address of
        # row r is the data's plus r strides.  This loop is the package's
        # whole cost over C's (docs/performance.md), so it does nothing else.
        base = image.ctypes.data
        stride = image.strides[0]
        row_pointer = ctypes.c_void_p()
        with self._lock, self._device_locked():
            handle = self.handle
            self._plan = None
            for address in range(base, base + rows * stride, stride):
                row_pointer.value = address
                result = grab(handle, row_pointer, columns)
                if result:
                    row = (address - base) // stride + 1
                    raise library.error(
                        result, f"the download from {self.name} failed at row {row} of {rows}"
                    )
                if abort.flag:
                    raise ExposureAbortedError(f"the exposure on {self.name} was aborted")
        # The library reports a row whose data did not arrive; a camera never
        # reads a whole row of zeros above its bias either.  Such a row starts
        # with a zero: only those are searched.
        for row in np.flatnonzero(image[:, 0] == 0):
            if not image[row].any():
                raise library.error(
                    ZEB_ERR_IO,
                    f"the download from {self.name} failed at row {row + 1} of {rows}:"
                    " no data arrived for it",
                )

    def abort(self) -> None:
        """Cancels the exposure; an `expose` waiting or reading in another thread raises
        `ExposureAbortedError`.  Harmless when nothing is being exposed."""
        self._abort.set()
        self._cancel(quietly=False)

    # -- helpers -----------------------------------------------------------------

    def _cancel(self, quietly: bool = True) -> None:
        with self._lock:
            self._plan = None
            if self._handle is None:
                return
            result = self._library.ZEBCancelExposure(self._handle)
            if not quietly:
                self._check(result, "cancel the exposure")

    @contextlib.contextmanager
    def _device_locked(self) -> Iterator[None]:
        # Another program on the same camera waits instead of reprogramming
        # it between the settings and the start, or in the middle of the
        # download.
        self._check(self._library.ZEBLockDevice(self.handle), "lock the device")
        try:
            yield
        finally:
            self._library.ZEBUnlockDevice(self.handle)

    def _started(self) -> _Plan:
        if self._plan is None:
            raise invalid(self._library, f"no exposure was started on {self.name}")
        return self._plan

    def _planned(self, seconds: float, frame: str, binning: Binning, area: Optional[Area]) -> _Plan:
        library = self._library
        if frame not in c.FRAMES:
            raise invalid(library, f"frame {frame!r} is none of {', '.join(c.FRAMES)}")
        seconds = float(seconds)
        if not 0 <= seconds <= 2147483.0:
            raise invalid(library, f"cannot expose {seconds} s: from 0 to 2147483 s")
        if frame == "bias" and seconds != 0:
            raise invalid(library, "a bias frame takes no exposure time (give 0 seconds)")
        if isinstance(binning, (int, np.integer)):
            h = v = int(binning)
        else:
            h, v = (int(b) for b in binning)
        if not (1 <= h <= 255 and 1 <= v <= 255):
            raise invalid(library, f"cannot bin {h} x {v}: each from 1 to 255")
        array, visible, pixel = self._areas()
        x0, y0, x1, y1 = visible if area is None else (int(a) for a in area)
        if area is not None and not (0 <= x0 < x1 and 0 <= y0 < y1):
            raise invalid(library, f"area {tuple(area)}: expected 0 <= x0 < x1 and 0 <= y0 < y1")
        if area is not None and (x1 > array[2] or y1 > array[3]):
            raise invalid(
                library, f"area {tuple(area)} reaches beyond the sensor, whose array is {array}"
            )
        columns, rows = (x1 - x0) // h, (y1 - y0) // v
        if columns < 1 or rows < 1:
            raise invalid(library, f"area {(x0, y0, x1, y1)} holds no whole {h} x {v} pixel")
        milliseconds = math.floor(seconds * 1000 + 0.5)
        info = FrameInfo(
            model=self.model,
            start="",
            seconds=milliseconds / 1000,
            frame=frame,
            image_type=c.FRAMES[frame][1],
            binning=(h, v),
            pixel_size=pixel,
            area=(x0, y0, x0 + columns * h, y0 + rows * v),
            corner=(_towards_zero(x0 - visible[0], h), _towards_zero(y0 - visible[1], v)),
        )
        return _Plan(columns, rows, info)

    def _target(self, out: Optional[np.ndarray], rows: int, columns: int) -> np.ndarray:
        if out is None:
            return np.empty((rows, columns), dtype=np.uint16)
        if (
            not isinstance(out, np.ndarray)
            or out.dtype != np.uint16
            or out.shape != (rows, columns)
            or out.strides[1] != out.itemsize
            or not out.flags.writeable
        ):
            raise invalid(
                self._library,
                f"out must be a writable uint16 array of {rows} x {columns} pixels"
                " with contiguous rows",
            )
        return out
