"""Failures: the error classes, numbers and library texts; closing on exceptions."""

from __future__ import annotations

import ctypes
import json

import pytest

import zeb
from conftest import run_python
from zeb import _api

# Every number the library returns, its class, and the library's text.
ERRORS = [
    (-5, zeb.ZebIOError, "input/output error: a transfer failed or moved too few bytes"),
    (-9, zeb.ZebNoMoreError, "no more entries"),
    (-12, zeb.ZebNoMemoryError, "out of memory"),
    (-14, zeb.ZebNotSupportedError, "not supported by this device or its firmware"),
    (-19, zeb.ZebNoDeviceError, "no such device"),
    (-22, zeb.ZebInvalidError, "invalid argument, or not served by this device"),
    (-122, zeb.ZebTooLongError, "text too long for the buffer"),
    (-7, zeb.ZebError, "unknown error"),
]


@pytest.mark.parametrize("errno, error_class, text", ERRORS)
def test_each_number_has_its_class_and_the_library_text(errno, error_class, text):
    assert zeb.error_text(errno) == text
    error = _api.library().error(errno, "cannot do it on zebcam0")
    assert type(error) is error_class
    assert (error.errno, error.text) == (errno, text)
    assert str(error) == f"cannot do it on zebcam0: {errno} ({text})"
    assert isinstance(error, zeb.ZebError)


def test_a_device_that_is_not_there():
    with pytest.raises(zeb.ZebNoDeviceError) as caught:
        zeb.Camera("zebcam7")
    assert caught.value.errno == -19
    assert caught.value.text == "no such device"
    assert str(caught.value) == "cannot open zebcam7 in domain 0x0102: -19 (no such device)"


def test_a_call_the_device_does_not_serve_is_the_library_refusal():
    with zeb.Camera("ccdpar0") as cam:
        with pytest.raises(zeb.ZebInvalidError) as caught:
            cam.cooler_power
    assert str(caught.value) == (
        "cannot read the cooler power on ccdpar0: -22 (invalid argument, or not served by this device)"
    )


def test_a_device_of_another_kind_is_refused():
    with pytest.raises(zeb.ZebInvalidError, match="domain 0x0202 is not of that kind"):
        zeb.Camera("zebfil0", domain=0x0202)
    with pytest.raises(zeb.ZebInvalidError, match="not a device name"):
        zeb.FilterWheel("zeb\0fil0")


def model_of(handle: int) -> int:
    """What the library answers a call on `handle`: 0 while it is open."""
    buffer = ctypes.create_string_buffer(64)
    return _api.library().ZEBGetModel(handle, buffer, 64)


def test_leaving_a_with_block_by_an_exception_closes_the_device():
    with pytest.raises(RuntimeError, match="the script failed"):
        with zeb.Camera("zebcam1") as cam:
            handle = cam.handle
            assert model_of(handle) == 0
            raise RuntimeError("the script failed")
    assert cam.closed
    assert model_of(handle) == -22, "the library's slot is empty"
    with pytest.raises(zeb.ZebInvalidError, match="zebcam1 is closed"):
        cam.expose(1)


def test_a_failed_exposure_inside_a_with_block_closes_the_camera():
    with pytest.raises(zeb.ZebInvalidError):
        with zeb.Camera("zebcam1") as cam:
            handle = cam.handle
            cam.expose(1, area=(0, 0, 5000, 10))
    assert cam.closed and model_of(handle) == -22


def test_closing_twice_and_an_object_dropped_open():
    cam = zeb.Camera("zebcam1")
    handle = cam.handle
    cam.close()
    cam.close()
    assert model_of(handle) == -22
    wheel = zeb.FilterWheel("zebfil1")
    handle = wheel.handle
    del wheel  # collected: its handle is closed
    assert model_of(handle) == -22


# A camera whose image stream fails part-way: the bulk reads before its
# image data are three at opening, then the busy check, the temperature,
# the exposure and one exposure and device status (a bias frame is over at
# once); the 768 x 512 frame comes in reads of 65024 bytes.
FAULTY_CAMERA = {
    "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-0009",
    "camera": {"hwrev": "0x0201", "name": "ZC-0400", "array": [796, 520],
               "visible": [14, 4, 768, 512]},
}


@pytest.mark.parametrize("fault", [{"fail": True}, {"end_stream": True}, {"unplug": True}])
def test_a_download_that_fails_part_way(tmp_path, fault):
    camera = dict(FAULTY_CAMERA, faults=[{"on": "bulk_in", "after": 12, **fault}])
    description = tmp_path / "faulty.json"
    description.write_text(json.dumps({"usb": [camera]}))
    done = run_python(
        "import zeb\n"
        "with zeb.Camera('zebcam0') as cam:\n"
        "    try:\n"
        "        cam.expose(0, frame='bias')\n"
        "    except zeb.ZebError as error:\n"
        "        print(type(error).__name__, error.errno)\n"
        "        print(error)\n",
        env={"ZEB_SIM": str(description)},
    )
    assert done.returncode == 0, done.stderr
    kind, message = done.stdout.splitlines()
    assert kind == "ZebIOError -5"
    assert message.startswith("the download from zebcam0 failed at row ")
    assert message.endswith(
        " of 512: -5 (input/output error: a transfer failed or moved too few bytes)"
    )
