"""Images as FITS files, with the header `zeb expose` writes (needs astropy)."""

from __future__ import annotations

import os
import secrets
from datetime import datetime, timezone
from typing import Optional, Union

import numpy as np

from .frame import FrameInfo, Value

Keyword = Union[Value, tuple[Value, str]]

# The commentary cfitsio puts in every primary header, as zeb expose's files have it.
FITS_DEFINITION = (
    "  FITS (Flexible Image Transport System) format is defined in 'Astronomy",
    "  and Astrophysics', volume 376, page 359; bibcode: 2001A&A...376..359H",
)


def write_fits(
    path: Union[str, os.PathLike],
    image: np.ndarray,
    info: Optional[FrameInfo] = None,
    overwrite: bool = False,
    **keywords: Keyword,
) -> None:
    """Writes `image` as a FITS file: 16-bit unsigned pixels, the top row first.

    `info` (a camera's `Camera.last_frame`) gives the keywords `zeb expose`
    writes, in its order: INSTRUME, DATE-OBS, EXPTIME, IMAGETYP, XBINNING,
    YBINNING, PIXSIZE1, PIXSIZE2, XPIXSZ, YPIXSZ, CCD-TEMP, SET-TEMP,
    XORGSUBF, YORGSUBF, ROWORDER, then DATE.  Further keywords follow as
    arguments, a value or (value, comment): ``FILTER="Red"``,
    ``OBJECT=("M 42", "target")``.

    The file appears whole or not at all: it is written under a temporary
    name beside `path` and renamed.  An existing file is replaced only with
    `overwrite` (else `FileExistsError`).  Needs astropy.
    """
    try:
        from astropy.io import fits
    except ImportError as error:
        raise ModuleNotFoundError(
            "zeb.write_fits needs astropy (Debian: python3-astropy; pip: astropy)",
            name="astropy",
        ) from error
    pixels = np.asarray(image)
    if pixels.ndim != 2 or pixels.dtype != np.uint16:
        raise ValueError(f"expected a 2-dimensional uint16 image, not {pixels.dtype} {pixels.shape}")
    path = os.fspath(path)
    if not overwrite and os.path.exists(path):
        raise FileExistsError(f"{path} exists (give overwrite=True to replace it)")
    # uint16 data is stored as FITS does: BITPIX 16 with BZERO 32768.
    hdu = fits.PrimaryHDU(np.ascontiguousarray(pixels))
    header = hdu.header
    for name, value, comment in info.cards() if info is not None else []:
        header[name] = (value, comment)
    for name, value in keywords.items():
        header[name.upper()] = value
    header["DATE"] = (
        datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%S"),
        "file creation date (YYYY-MM-DDThh:mm:ss UT)",
    )
    for line in reversed(FITS_DEFINITION):
        header.insert("EXTEND", ("COMMENT", line), after=True)
    # Beside the final name, so the rename stays on one file system; made
    # with the permissions any new file gets.
    temporary = f"{path}.part-{secrets.token_hex(4)}"
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0)
    handle = os.open(temporary, flags, 0o666)
    try:
        with os.fdopen(handle, "wb") as file:
            hdu.writeto(file)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise
