"""The package's image and FITS file against what `zeb expose` writes for the same frame.

Each side runs in a new process on the same simulated devices, so each
takes the camera's first frame: the same stars, the same noise, the same
sensor temperature.  The images must agree pixel for pixel, the headers
keyword for keyword.
"""

from __future__ import annotations

import re
import subprocess

import numpy as np
import pytest

from conftest import run_python

fits = pytest.importorskip("astropy.io.fits")

CASES = [
    # zeb expose's options, the same exposure's arguments in Python
    (["--time", "1"], "1"),
    (
        ["--time", "2", "--dark", "--bin", "2", "--area", "100,100,301,261"],
        "2, frame='dark', binning=2, area=(100, 100, 301, 261)",
    ),
    (["--bias", "--bin", "3", "--area", "46,34,646,334"], "0, frame='bias', binning=(3, 3), area=(46, 34, 646, 334)"),
    (["--time", "0.5", "--flat", "--area", "0,0,500,300"], "0.5, frame='flat', area=(0, 0, 500, 300)"),
]

# The cards each writer lays out for the data itself, in its own words.
STRUCTURE = {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "EXTEND", "BZERO", "BSCALE"}
TIMES = {"DATE-OBS": r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}", "DATE": r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d"}


@pytest.mark.parametrize("options, arguments", CASES)
def test_the_same_frame_as_zeb_expose(tmp_path, zeb_tool, options, arguments):
    tool_file, python_file = tmp_path / "tool.fits", tmp_path / "python.fits"
    done = subprocess.run(
        [zeb_tool, "expose", "zebcam0", *options, "--out", str(tool_file)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode == 0, done.stderr
    done = run_python(
        "import zeb\n"
        "with zeb.Camera('zebcam0') as cam:\n"
        f"    image = cam.expose({arguments})\n"
        f"    zeb.write_fits({str(python_file)!r}, image, cam.last_frame)\n"
    )
    assert done.returncode == 0, done.stderr

    with fits.open(tool_file) as tool, fits.open(python_file) as ours:
        expected, written = tool[0], ours[0]
        assert written.data.dtype == np.uint16
        np.testing.assert_array_equal(written.data, expected.data)
        assert (written.header["BITPIX"], written.header["BZERO"]) == (16, 32768)

        def keywords(header):
            return [card for card in header.cards if card.keyword not in STRUCTURE]

        tool_cards, our_cards = keywords(expected.header), keywords(written.header)
        assert [c.keyword for c in our_cards] == [c.keyword for c in tool_cards]
        for mine, theirs in zip(our_cards, tool_cards):
            assert mine.comment == theirs.comment, mine.keyword
            if mine.keyword in TIMES:
                assert re.fullmatch(TIMES[mine.keyword], mine.value), mine
            elif isinstance(theirs.value, float):
                assert mine.value == pytest.approx(theirs.value, rel=1e-12), mine.keyword
            else:
                assert mine.value == theirs.value, mine.keyword
    verified = subprocess.run(["fitsverify", "-q", str(python_file)], capture_output=True, text=True)
    assert "verification OK" in verified.stdout, verified.stdout
