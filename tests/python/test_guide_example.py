"""The complete example of docs/python.md runs as printed, on the simulator."""

from __future__ import annotations

import re

import pytest

from conftest import ROOT, run_python

fits = pytest.importorskip("astropy.io.fits")


def guide_example() -> str:
    guide = (ROOT / "docs" / "python.md").read_text()
    section = guide[guide.index("## A complete example") :]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_guides_example_takes_darks_and_lights_through_the_filters(tmp_path):
    script = tmp_path / "observe.py"
    script.write_text(guide_example())
    done = run_python(
        f"import runpy, os; os.chdir({str(tmp_path)!r}); "
        f"runpy.run_path({str(script)!r}, run_name='__main__')"
    )
    assert done.returncode == 0, done.stderr
    session = tmp_path / "session"
    darks = [f"dark-{n:03d}.fits" for n in (1, 2, 3)]
    lights = [f"light-{band}-{n:03d}.fits" for band in "LRGB" for n in (1, 2)]
    assert sorted(p.name for p in session.iterdir()) == sorted(darks + lights)
    for name in darks + lights:
        with fits.open(session / name) as written:
            header = written[0].header
            assert written[0].data.shape == (736, 1092)
            assert (header["OBJECT"], header["SET-TEMP"], header["XBINNING"]) == ("M 42", -10, 2)
            assert abs(header["CCD-TEMP"] + 10) <= 0.5
            if name.startswith("dark"):
                assert header["IMAGETYP"] == "Dark Frame" and "FILTER" not in header
            else:
                assert header["IMAGETYP"] == "Light Frame"
                assert header["FILTER"] == name.split("-")[1]
    assert f"{session.name}/light-B-002.fits: 1092 x 736 pixels" in done.stdout
