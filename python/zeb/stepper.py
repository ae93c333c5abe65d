"""Filter wheels and focusers: what their motors share, and each kind's own calls."""

from __future__ import annotations

import ctypes
import time
from typing import Optional

from . import constants as c
from ._device import Device, invalid
from .errors import ZebTimeoutError

# The most steps one request moves; longer moves go in turns.
STEPS_PER_REQUEST = 4095


def _serial_port_name(name: str) -> bool:
    upper = name.upper()
    return upper.startswith(("COM", "\\\\?\\COM", "\\\\.\\COM", "TTY", "/DEV/"))


class _Stepper(Device):
    """A device with a stepper motor: where it stands, whether it moves, homing."""

    @classmethod
    def default_domain(cls, name: str) -> int:
        """USB, or the serial line for a port's name (COM1, \\\\?\\COM1, ttyUSB0, /dev/...)."""
        return cls.device_type | (c.IFACE_SERIAL if _serial_port_name(name) else c.IFACE_USB)

    @property
    def steps(self) -> int:
        """The motor's position in steps."""
        return int(
            self._read(self._library.ZEBGetStepperPosition, ctypes.c_int32, "read the position")
        )

    @property
    def steps_remaining(self) -> int:
        """Steps the motor still has to go."""
        return int(
            self._read(self._library.ZEBGetStepsRemaining, ctypes.c_int32, "read the steps to go")
        )

    @property
    def moving(self) -> bool:
        """True while the motor turns or the device homes."""
        with self._lock:
            status = self.status
            return bool(
                status & (c.FILTER_STATUS_MOVING_MASK | c.FILTER_STATUS_HOMING)
                or self.steps_remaining
            )

    def wait(self, timeout: Optional[float] = None, poll: float = 0.1) -> None:
        """Waits until the motor is at rest; `ZebTimeoutError` after `timeout` seconds."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.moving:
            if deadline is not None and time.monotonic() >= deadline:
                raise ZebTimeoutError(f"{self.name} is still moving after {timeout:g} s")
            time.sleep(poll)

    def home(self, wait: bool = True, timeout: Optional[float] = None) -> None:
        """Sends the motor to its home index (a focuser: position 0; a wheel: then slot 0)."""
        self._call(self._library.ZEBHomeDevice, doing="home")
        if wait:
            self.wait(timeout)


class FilterWheel(_Stepper):
    """A filter wheel, opened by its name (``zebfil0``, ``COM1``) or its USB serial number.

    ::

        with zeb.FilterWheel("zebfil0") as wheel:
            wheel.move(3)
    """

    device_type = c.TYPE_FILTERWHEEL

    @property
    def count(self) -> int:
        """How many slots the wheel has."""
        return int(
            self._read(self._library.ZEBGetFilterCount, ctypes.c_int32, "read the slot count")
        )

    def __len__(self) -> int:
        return self.count

    @property
    def position(self) -> Optional[int]:
        """The slot in the beam, counted from 0; None until the wheel has homed since opened."""
        slot = int(self._read(self._library.ZEBGetFilterPos, ctypes.c_int32, "read the slot"))
        return None if slot < 0 else slot

    def move(self, slot: int, timeout: Optional[float] = None) -> None:
        """Turns the wheel to `slot` and returns when it is there.

        The library knows where a wheel stands only once it has homed it, so
        a wheel just opened homes first.
        """
        count = self.count
        if not 0 <= slot < count:
            raise invalid(
                self._library,
                f"slot {slot} is beyond the {count} slots of {self.name} (0 to {count - 1})",
            )
        with self._lock:
            if self.position is None:
                self.home(wait=True, timeout=timeout)
            self._call(self._library.ZEBSetFilterPos, int(slot), doing=f"turn to slot {slot}")


class Focuser(_Stepper):
    """A focuser, opened by its name (``zebfoc0``, ``COM2``) or its USB serial number.

    ::

        with zeb.Focuser("zebfoc0") as focuser:
            focuser.move_to(25000)
            print(focuser.position, focuser.temperatures)
    """

    device_type = c.TYPE_FOCUSER

    @property
    def position(self) -> int:
        """Where the focuser stands, in steps from its inner end."""
        return self.steps

    @property
    def extent(self) -> int:
        """Its travel in steps: positions go from 0 to the extent."""
        return int(
            self._read(self._library.ZEBGetFocuserExtent, ctypes.c_int32, "read the extent")
        )

    def move(self, steps: int, wait: bool = True, timeout: Optional[float] = None) -> None:
        """Moves `steps` steps (negative: inwards).

        A long move goes in requests of at most 4095 steps, each waited for;
        without `wait` only a move that fits one request returns at once.
        """
        steps = int(steps)
        with self._lock:
            while steps:
                part = max(-STEPS_PER_REQUEST, min(STEPS_PER_REQUEST, steps))
                self._call(self._library.ZEBStepMotorAsync, part, doing=f"move {part} steps")
                steps -= part
                if wait or steps:
                    self.wait(timeout)

    def move_to(self, position: int, wait: bool = True, timeout: Optional[float] = None) -> None:
        """Moves to `position`, from 0 to `extent`."""
        extent = self.extent
        if not 0 <= position <= extent:
            raise invalid(
                self._library,
                f"position {position} is beyond the travel of {self.name} (0 to {extent})",
            )
        with self._lock:
            self.move(int(position) - self.position, wait, timeout)

    @property
    def temperatures(self) -> list[float]:
        """The readings of its temperature sensors in degrees Celsius ([] when it has none).

        Channels are read from 0 up; the first one the device refuses ends
        the list (the library's log says why).
        """
        readings: list[float] = []
        value = ctypes.c_double()
        with self._lock:
            for channel in range(16):
                if self._library.ZEBReadTemperature(self.handle, channel, ctypes.byref(value)):
                    break
                readings.append(value.value)
        return readings
