"""zeb.write_fits: keywords of one's own, whole files, no overwriting by accident."""

from __future__ import annotations

import os

import numpy as np
import pytest

import zeb

fits = pytest.importorskip("astropy.io.fits")


@pytest.fixture(scope="module")
def frame():
    with zeb.Camera("zebcam1") as cam:
        image = cam.expose(0.5, area=(14, 4, 114, 54))
        return image, cam.last_frame


def test_keywords_of_the_frame_and_of_the_caller(tmp_path, frame):
    image, info = frame
    path = tmp_path / "m42.fits"
    zeb.write_fits(path, image, info, FILTER="Red", OBJECT=("M 42", "target"), focuspos=123)
    with fits.open(path) as written:
        header = written[0].header
        np.testing.assert_array_equal(written[0].data, image)
        assert (header["INSTRUME"], header["IMAGETYP"], header["EXPTIME"]) == (
            "ZC-0400",
            "Light Frame",
            0.5,
        )
        assert (header["XORGSUBF"], header["YORGSUBF"], header["ROWORDER"]) == (0, 0, "TOP-DOWN")
        assert (header["FILTER"], header["OBJECT"], header["FOCUSPOS"]) == ("Red", "M 42", 123)
        assert header.comments["OBJECT"] == "target"
        assert "SET-TEMP" not in header
    assert sorted(os.listdir(tmp_path)) == ["m42.fits"], "no temporary file left"


def test_an_existing_file_is_replaced_only_when_asked(tmp_path, frame):
    image, info = frame
    path = tmp_path / "dark.fits"
    path.write_bytes(b"keep me")
    with pytest.raises(FileExistsError):
        zeb.write_fits(path, image, info)
    assert path.read_bytes() == b"keep me"
    zeb.write_fits(str(path), image, info, overwrite=True)
    with fits.open(path) as written:
        np.testing.assert_array_equal(written[0].data, image)


def test_a_file_gets_the_permissions_of_any_new_file(tmp_path, frame):
    mask = os.umask(0o022)
    os.umask(mask)
    path = tmp_path / "light.fits"
    zeb.write_fits(path, frame[0])
    assert (path.stat().st_mode & 0o777) == (0o666 & ~mask)


def test_only_16_bit_images(tmp_path):
    with pytest.raises(ValueError, match="expected a 2-dimensional uint16 image"):
        zeb.write_fits(tmp_path / "x.fits", np.zeros((4, 4), dtype=np.float32))
    assert not (tmp_path / "x.fits").exists()
