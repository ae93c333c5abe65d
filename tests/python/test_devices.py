"""Listing and opening devices, and what they tell about themselves."""

from __future__ import annotations

import pytest

import zeb

# Every kind of device on every interface, as devices.json describes them.
EXPECTED = [
    (0x0101, "ccdpar0", "KAF-0260C0-2", "camera", zeb.Camera),
    (0x0102, "zebcam0", "ZC-3200", "camera", zeb.Camera),
    (0x0102, "zebpro1", "ZP-0400", "camera", zeb.Camera),
    (0x0202, "zebfil0", "Filter Wheel (7 position)", "filterwheel", zeb.FilterWheel),
    (0x0202, "zebfil1", "ZFW-10 Filter Wheel", "filterwheel", zeb.FilterWheel),
    (0x0203, "\\\\?\\COM1", "ZFW-5 Filter Wheel", "filterwheel", zeb.FilterWheel),
    (0x0302, "zebfoc0", "ZFC-60 Focuser", "focuser", zeb.Focuser),
    (0x0303, "\\\\?\\COM2", "ZEB Focuser", "focuser", zeb.Focuser),
]


def test_devices_lists_every_kind_with_domain_name_and_model():
    found = {(d.domain, d.name, d.model, d.kind) for d in zeb.devices()}
    for domain, name, model, kind, _ in EXPECTED:
        assert (domain, name, model, kind) in found
    assert all(isinstance(d, zeb.DeviceEntry) for d in zeb.devices(kind="camera"))


@pytest.mark.parametrize("kind", ["camera", "filterwheel", "focuser"])
def test_devices_of_one_kind(kind):
    listed = zeb.devices(kind=kind)
    assert {d.name for d in listed} == {e[1] for e in EXPECTED if e[3] == kind} | (
        {"zebcam1"} if kind == "camera" else set()
    )
    assert {d.kind for d in listed} == {kind}


def test_devices_of_one_domain():
    assert [d.name for d in zeb.devices(domain=0x0303)] == ["\\\\?\\COM2"]


def test_a_kind_that_does_not_exist_is_refused():
    with pytest.raises(zeb.ZebInvalidError) as caught:
        zeb.devices(kind="lens")
    assert caught.value.errno == -22


@pytest.mark.parametrize("domain, name, model, kind, device_class", EXPECTED)
def test_each_listed_device_opens_as_its_kind(domain, name, model, kind, device_class):
    entry = next(d for d in zeb.devices(domain=domain) if d.name == name)
    with entry.open() as device:
        assert type(device) is device_class
        assert (device.name, device.domain, device.model) == (name, domain, model)
        assert not device.closed
    assert device.closed


def test_a_camera_by_its_serial_number():
    with zeb.Camera("ZC10-0001") as cam:
        assert cam.model == "ZC-3200"
        assert cam.serial == "ZC10-0001"
        assert cam.sensor == "KAF-3200ME"
        assert cam.firmware == 0x0220
        info = cam.info
        assert (info.product_id, info.serial_number, info.interface_type) == (10, 1001, 0x02)
        assert info.device_type == 0x0100
        assert "usb#vid_c0ec&pid_000a#zc10-0001" in info.path.lower()


def test_what_a_camera_tells_about_itself():
    with zeb.Camera("zebcam0") as cam:
        assert cam.domain == 0x0102
        assert cam.array_area == (0, 0, 2267, 1510)
        assert cam.visible_area == (46, 34, 2230, 1506)
        assert cam.pixel_size == (6.8, 6.8)
        assert cam.modes == ["Normal", "Fast Readout", "Low Noise"]
        caps = cam.capabilities
        assert zeb.Capability.VIDEO in caps and zeb.Capability.TDI in caps
        assert zeb.Capability.BACKGROUND_FLUSH in caps
        assert zeb.Capability.END_EXPOSURE in caps
        assert repr(cam) == "<zeb.Camera zebcam0 (ZC-3200), open>"


@pytest.mark.parametrize("name", ["zebpro1", "ccdpar0"])
def test_cameras_without_capabilities_have_one_mode(name):
    with zeb.Camera(name) as cam:
        # A set point is all they take beyond a plain exposure.
        assert cam.capabilities == zeb.Capability.SET_POINT
        assert cam.modes == ["Default Mode"]
        assert cam.mode == 0


def test_a_parallel_port_camera_opens_in_its_domain_by_name():
    with zeb.Camera("ccdpar0") as cam:
        assert cam.domain == 0x0101
        assert cam.model == "KAF-0260C0-2"


def test_library_banner_and_path():
    assert zeb.library_version() == "Software Development Library for Windows 1.99"
    assert zeb.library_path()
