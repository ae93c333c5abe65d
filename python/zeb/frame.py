"""What is known about an image a camera took: the FITS header of `zeb expose`."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Optional, Union

Value = Union[str, int, float, bool]
Card = tuple[str, Value, str]


@dataclass(frozen=True)
class FrameInfo:
    """One image's circumstances (`Camera.last_frame`), as `write_fits` writes them."""

    model: str
    """The camera's model (INSTRUME)."""
    start: str
    """UTC start of the exposure, to the millisecond: ``2024-05-01T21:04:05.250`` (DATE-OBS)."""
    seconds: float
    """The exposure time the camera was given, whole milliseconds (EXPTIME)."""
    frame: str
    """``light``, ``dark``, ``bias`` or ``flat``."""
    image_type: str
    """Light Frame, Dark Frame, Bias Frame, Flat Field (IMAGETYP)."""
    binning: tuple[int, int]
    """Horizontal and vertical binning (XBINNING, YBINNING)."""
    pixel_size: tuple[float, float]
    """An unbinned pixel's width and height in microns, to a tenth of a nanometre."""
    area: tuple[int, int, int, int]
    """The image's part of the sensor in unbinned pixels, lower right exclusive."""
    corner: tuple[int, int]
    """The image's corner from the visible area's, in binned pixels (XORGSUBF, YORGSUBF)."""
    temperature: Optional[float] = None
    """The sensor's temperature at the start, when the camera reports it (CCD-TEMP)."""
    set_point: Optional[float] = None
    """The cooler's set point, when this program set one (SET-TEMP)."""

    def cards(self) -> list[Card]:
        """The header keywords, in the order and with the comments `zeb expose` writes."""
        width = self.pixel_size[0] * self.binning[0]
        height = self.pixel_size[1] * self.binning[1]
        cards: list[Card] = [
            ("INSTRUME", self.model, "camera model"),
            ("DATE-OBS", self.start, "UTC start of the exposure"),
            ("EXPTIME", self.seconds, "[s] exposure time"),
            ("IMAGETYP", self.image_type, "type of image"),
            ("XBINNING", self.binning[0], "binning along x"),
            ("YBINNING", self.binning[1], "binning along y"),
            ("PIXSIZE1", width, "[um] binned pixel width"),
            ("PIXSIZE2", height, "[um] binned pixel height"),
            ("XPIXSZ", width, "[um] binned pixel width"),
            ("YPIXSZ", height, "[um] binned pixel height"),
        ]
        if self.temperature is not None:
            cards.append(("CCD-TEMP", self.temperature, "[C] sensor temperature at the start"))
        if self.set_point is not None:
            cards.append(("SET-TEMP", self.set_point, "[C] cooler set point"))
        corner = "image corner from the visible area's, binned"
        cards += [
            ("XORGSUBF", self.corner[0], corner),
            ("YORGSUBF", self.corner[1], corner),
            ("ROWORDER", "TOP-DOWN", "the first row is the top"),
        ]
        return cards
