"""Exposures into numpy arrays, their circumstances, cooling, modes, aborting."""

from __future__ import annotations

import threading
import time

import numpy as np
import pytest

import zeb

# zebcam0: a 2267 x 1510 array whose visible area is (46, 34)-(2230, 1506).
EXPOSURES = [
    # frame, seconds, binning, area, shape, image's area, corner, type
    ("light", 1, 1, None, (1472, 2184), (46, 34, 2230, 1506), (0, 0), "Light Frame"),
    ("dark", 2, 2, (100, 100, 301, 261), (80, 100), (100, 100, 300, 260), (27, 33), "Dark Frame"),
    ("bias", 0, (1, 2), (46, 34, 446, 234), (100, 400), (46, 34, 446, 234), (0, 0), "Bias Frame"),
    # Left of and above the visible area: the corner counts towards zero.
    ("flat", 0.25, (3, 1), (0, 0, 300, 100), (100, 100), (0, 0, 300, 100), (-15, -34), "Flat Field"),
]


@pytest.fixture(scope="module")
def cam():
    with zeb.Camera("zebcam0") as camera:
        yield camera


@pytest.mark.parametrize(
    "frame, seconds, binning, area, shape, image_area, corner, image_type", EXPOSURES
)
def test_an_exposure_is_a_uint16_array_of_the_binned_area(
    cam, frame, seconds, binning, area, shape, image_area, corner, image_type
):
    image = cam.expose(seconds, frame=frame, binning=binning, area=area)
    assert isinstance(image, np.ndarray)
    assert image.dtype == np.uint16 and image.shape == shape
    assert image.flags.c_contiguous
    assert image.min() > 0, "every row arrived"
    info = cam.last_frame
    hv = (binning, binning) if isinstance(binning, int) else binning
    assert (info.frame, info.image_type, info.binning) == (frame, image_type, hv)
    assert (info.area, info.corner, info.seconds) == (image_area, corner, seconds)
    assert (info.model, info.pixel_size) == ("ZC-3200", (6.8, 6.8))
    assert info.temperature is not None
    assert len(info.start) == len("2024-05-01T21:04:05.250") and info.start[10] == "T"


def test_a_dark_frame_keeps_the_shutter_closed(cam):
    light = cam.expose(5)
    dark = cam.expose(5, frame="dark")
    # A light frame has the sky's glow on the bias and stars standing out;
    # a dark frame only bias, dark current and a few hot pixels.
    sky, bias = float(np.median(light)), float(np.median(dark))
    assert sky - bias > 5
    stars, hot_pixels = (light > sky + 200).sum(), (dark > bias + 200).sum()
    assert stars > 5 * hot_pixels


def test_rows_go_straight_into_the_array_given():
    with zeb.Camera("zebcam1") as cam:
        fresh = cam.expose(0.5, binning=2, area=(14, 4, 414, 304))
        # A view whose rows lie apart: the library writes each row at its
        # place and nothing beside it.
        padded = np.zeros((150, 208), dtype=np.uint16)
        view = padded[:, :200]
        image = cam.expose(0.5, binning=2, area=(14, 4, 414, 304), out=view)
        assert image is view
        assert np.shares_memory(image, padded)
        np.testing.assert_array_equal(view, fresh)
        assert not padded[:, 200:].any()


@pytest.mark.parametrize(
    "out",
    [
        np.zeros((150, 201), dtype=np.uint16),  # wrong shape
        np.zeros((150, 200), dtype=np.int32),  # wrong type
        np.zeros((200, 150), dtype=np.uint16).T,  # rows not contiguous
    ],
)
def test_a_wrong_array_is_refused_before_exposing(out):
    with zeb.Camera("zebcam1") as cam:
        with pytest.raises(zeb.ZebInvalidError) as caught:
            cam.expose(0.5, binning=2, area=(14, 4, 414, 304), out=out)
        assert "150 x 200 pixels" in str(caught.value)
        assert not out.any()
        assert cam.expose(0, frame="bias").shape == (512, 768)


@pytest.mark.parametrize(
    "arguments, message",
    [
        (dict(seconds=-1), "cannot expose -1.0 s"),
        (dict(seconds=1, frame="bias"), "a bias frame takes no exposure time"),
        (dict(seconds=1, frame="sky"), "frame 'sky' is none of light, dark, bias, flat"),
        (dict(seconds=1, binning=0), "cannot bin 0 x 0"),
        (dict(seconds=1, binning=(1, 256)), "cannot bin 1 x 256"),
        (dict(seconds=1, area=(0, 0, 2268, 10)), "area (0, 0, 2268, 10) reaches beyond the sensor"),
        (dict(seconds=1, area=(10, 10, 10, 20)), "area (10, 10, 10, 20): expected 0 <= x0 < x1"),
        (dict(seconds=1, binning=20, area=(0, 0, 10, 100)), "area (0, 0, 10, 100) holds no whole"),
    ],
)
def test_wrong_exposures_are_refused_with_the_library_number(cam, arguments, message):
    with pytest.raises(zeb.ZebInvalidError) as caught:
        cam.expose(**arguments)
    assert str(caught.value).startswith(message)
    assert caught.value.errno == -22
    assert caught.value.text == zeb.error_text(-22)
    assert isinstance(caught.value, ValueError)


def test_an_image_is_read_only_after_an_exposure_started():
    with zeb.Camera("zebcam1") as cam:
        with pytest.raises(zeb.ZebInvalidError, match="no exposure was started on zebcam1"):
            cam.read_image()


def test_the_steps_of_an_exposure_one_by_one():
    with zeb.Camera("zebcam1") as cam, zeb.Focuser("zebfoc0") as focuser:
        whole = cam.expose(1, area=(14, 4, 214, 104))
        cam.start_exposure(1, area=(14, 4, 214, 104))
        focuser.move(100)  # something else meanwhile
        cam.wait_for_exposure()
        np.testing.assert_array_equal(cam.read_image(), whole)


def test_modes_by_number_and_by_name(cam):
    cam.mode = "Fast Readout"
    assert cam.mode == 1
    cam.mode = 2
    assert cam.mode == 2
    with pytest.raises(zeb.ZebInvalidError, match="zebcam0 has no mode 'Turbo'"):
        cam.mode = "Turbo"
    cam.mode = 0
    assert cam.mode == 0


def test_cooling_to_a_set_point_and_its_keywords(cam):
    assert cam.set_point is None or cam.set_point == -10
    reached = cam.cool_to(-10, wait=True, timeout=120)
    assert abs(reached + 10) <= 0.5
    assert cam.set_point == -10
    assert cam.cooler_power > 0
    cam.expose(0, frame="bias", area=(46, 34, 146, 134))
    assert cam.last_frame.set_point == -10
    assert abs(cam.last_frame.temperature + 10) <= 1
    # Beyond what the cooler can pull (45 degrees below ambient): the wait
    # runs out, the cooler keeps the set point.
    with pytest.raises(zeb.ZebTimeoutError) as caught:
        cam.cool_to(-40, wait=True, timeout=0)
    assert str(caught.value).startswith("zebcam0 did not reach -40.00 C within 0 s: it is at ")
    assert caught.value.errno is None
    assert cam.set_point == -40
    cam.cool_to(20)


def test_abort_from_another_thread_ends_a_running_exposure(cam):
    outcome: list[BaseException] = []

    def expose() -> None:
        try:
            cam.expose(3000)  # a minute at the simulator's pace
        except BaseException as error:  # noqa: B902 - handed to the test
            outcome.append(error)

    worker = threading.Thread(target=expose)
    worker.start()
    deadline = time.monotonic() + 60
    while cam.status & 0x3 != 2 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert cam.status & 0x3 == 2, "the camera exposes"
    cam.abort()
    worker.join(120)
    assert not worker.is_alive()
    assert len(outcome) == 1 and isinstance(outcome[0], zeb.ExposureAbortedError)
    assert str(outcome[0]) == "the exposure on zebcam0 was aborted"
    # The camera is ready for the next.
    assert cam.expose(0, frame="bias", area=(46, 34, 146, 134)).shape == (100, 100)
