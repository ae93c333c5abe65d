#!/usr/bin/env python3
"""What the Python package costs over C reading the same 16-megapixel frame.

A simulated 4096 x 4096 camera (bench/sixteen_megapixels.json) is opened
once, with the package.  Frame after frame, in turns, its rows are read by

  C:       frame_read_loop.c, loaded into this process: ZEBGrabRow row by row,
           each row checked for zeros, as zeb expose downloads an image;
  Python:  zeb.Camera.read_image, as Camera.expose reads.

in two comparisons:

  new image   each side as it reads an image: zeb expose into a zero-filled
              buffer made for it, the package into a new array (np.empty);
  same array  both into one array, kept from frame to frame (the package's
              `out`): only the row loops differ.

Only the reading is timed: the exposure, the wait and the simulator's
rendering of the image come before, the same for all.  Taking turns frame
by frame lets all meet the same load on a busy machine.  Each read is timed
twice: by the processor time of the reading thread (what the read itself
costs, its page faults included; on a machine shared with other work it
leaves out the time the thread waited for a processor) and by the wall
clock.  A figure is the median of Python's times over the median of C's;
the first frame of each reader warms up and is not counted.

    ZEB_LIBRARY=.../libzeb.so python3 bench/python_readout.py LOOP_MODULE [--frames N]

(scripts/bench runs it on the Release build.)
"""

from __future__ import annotations

import argparse
import ctypes
import os
import statistics
import sys
import time
from pathlib import Path
from typing import Callable

HERE = Path(__file__).resolve().parent
DESCRIPTION = HERE / "sixteen_megapixels.json"
# The simulator is chosen when the library first looks at a device.
os.environ["ZEB_SIM"] = str(DESCRIPTION)
sys.path.insert(0, str(HERE.parent / "python"))

import numpy as np  # noqa: E402

import zeb  # noqa: E402

CAMERA = "zebcam0"
SIDE = 4096


Clocks = tuple[float, float]


def readers(module: str, cam: zeb.Camera, out: np.ndarray) -> dict[str, Callable[[], Clocks]]:
    """Each reader: one frame exposed and read, the seconds of the read."""
    loop = ctypes.CDLL(module)
    read_frame = loop.zeb_bench_read_frame
    read_frame.argtypes = (
        ctypes.c_int32,
        ctypes.c_void_p,
        ctypes.c_int32,
        ctypes.c_int32,
        ctypes.c_ssize_t,
    )
    read_new_frame = loop.zeb_bench_read_new_frame
    read_new_frame.argtypes = (ctypes.c_int32, ctypes.c_int32, ctypes.c_int32)

    def timed(read: Callable[[], object]) -> Callable[[], Clocks]:
        def one() -> Clocks:
            cam.start_exposure(0)
            cam.wait_for_exposure()
            start = clocks()
            result = read()
            seconds = since(start)
            if result is not None:
                # The C loop read the frame behind the package's back.
                cam._plan = None
                if result:
                    sys.exit(f"python_readout: the C loop failed: {result}")
            return seconds

        return one

    return {
        "new image: C": timed(lambda: read_new_frame(cam.handle, SIDE, SIDE)),
        # The new array is given back inside the timing, as C's buffer is.
        "new image: Python": timed(lambda: check(cam.read_image())),
        "same array: C": timed(
            lambda: read_frame(cam.handle, out.ctypes.data, SIDE, SIDE, out.strides[0])
        ),
        "same array: Python": timed(lambda: check(cam.read_image(out))),
    }


def clocks() -> tuple[float, float]:
    """The reading thread's processor time and the wall clock."""
    return time.thread_time(), time.perf_counter()


def since(start: tuple[float, float]) -> tuple[float, float]:
    now = clocks()
    return now[0] - start[0], now[1] - start[1]


def check(image: np.ndarray) -> None:
    """What a frame contains must not change with speed (the C loop checks its rows itself)."""
    if image.shape != (SIDE, SIDE) or image[-1, -1] == 0 or image[0, 0] == 0:
        sys.exit("python_readout: the frame is wrong")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("module", help="the frame_read_loop module (libzeb_frame_read_loop.so)")
    parser.add_argument("--frames", type=int, default=60, help="frames a reader")
    args = parser.parse_args()

    print(f"libzeb: {zeb.library_path()}")
    print(f"frame: {SIDE} x {SIDE} pixels ({DESCRIPTION.name}), {args.frames} frames a reader")
    with zeb.Camera(CAMERA) as cam:
        out = np.ones((SIDE, SIDE), dtype=np.uint16)
        reads = readers(args.module, cam, out)
        times: dict[str, list[Clocks]] = {name: [] for name in reads}
        for frame in range(args.frames + 1):
            # The order turns every frame, so that no reader always follows
            # the same one.
            names = list(reads)
            shift = frame % len(names)
            for name in names[shift:] + names[:shift]:
                times[name].append(reads[name]())
    for clock, title in enumerate(("processor time of the reading thread", "wall clock")):
        print(f"\n{title}:")
        medians = {name: statistics.median(t[clock] for t in ts[1:]) for name, ts in times.items()}
        for name, ts in times.items():
            quartiles = statistics.quantiles([t[clock] for t in ts[1:]], n=4)
            print(
                f"  {name:19} median {medians[name] * 1e3:7.2f} ms"
                f"  (quartiles {quartiles[0] * 1e3:6.2f} to {quartiles[2] * 1e3:6.2f} ms)"
            )
        for comparison in ("new image", "same array"):
            ratio = medians[f"{comparison}: Python"] / medians[f"{comparison}: C"]
            print(f"  {comparison:10}  Python / C = {ratio:.3f}  ({(ratio - 1) * 100:+.1f} %)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
