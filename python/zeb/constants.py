"""The library's numbers that a Python program may meet: domains, status words, capabilities."""

from __future__ import annotations

import enum

# Domains: the interface in bits 0-7, the device type in bits 8-14.
IFACE_MASK = 0x00FF
IFACE_PARALLEL = 0x01
IFACE_USB = 0x02
IFACE_SERIAL = 0x03

TYPE_MASK = 0x7F00
TYPE_CAMERA = 0x0100
TYPE_FILTERWHEEL = 0x0200
TYPE_FOCUSER = 0x0300
TYPE_RAW = 0x0F00

# Frame types (ZEBSetFrameType): bit 0 keeps the shutter closed.
FRAME_TYPE_NORMAL = 0
FRAME_TYPE_DARK = 1

SHUTTER_CLOSE = 0

TEMPERATURE_PRIMARY = 0
TEMPERATURE_SECONDARY = 1

# A camera's status word (ZEBGetDeviceStatus).
CAMERA_STATUS_MASK = 0x00000003
CAMERA_STATUS_IDLE = 0
CAMERA_STATUS_WAITING_FOR_TRIGGER = 1
CAMERA_STATUS_EXPOSING = 2
CAMERA_STATUS_READING_CCD = 3
CAMERA_DATA_READY = 0x80000000
CAMERA_STATUS_UNKNOWN = 0xFFFFFFFF

# A filter wheel's or focuser's status word.
FILTER_STATUS_LEGACY = 0x10000000
FILTER_STATUS_MOVING_MASK = 0x00000003
FILTER_STATUS_HOMING = 0x00000004


class Capability(enum.IntFlag):
    """What a camera can do (`Camera.capabilities`).

    The low 24 bits are the camera's own, the top 8 the library's; bits this
    package has no name for are kept in the value.
    """

    NONE = 0
    TDI = 0x00000001
    BACKGROUND_FLUSH = 0x00000002
    VIDEO = 0x00010000
    END_EXPOSURE = 0x01000000
    SOFTWARE_TRIGGER = 0x02000000
    SET_POINT = 0x04000000


# Frame kinds of Camera.expose: (frame type, FITS IMAGETYP).
FRAMES = {
    "light": (FRAME_TYPE_NORMAL, "Light Frame"),
    "dark": (FRAME_TYPE_DARK, "Dark Frame"),
    "bias": (FRAME_TYPE_DARK, "Bias Frame"),
    "flat": (FRAME_TYPE_NORMAL, "Flat Field"),
}
