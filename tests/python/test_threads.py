"""Threads: different cameras side by side, one camera shared."""

from __future__ import annotations

import threading

import numpy as np

import zeb

# Cameras that see the test pattern: every frame of the same exposure is
# the same, so an image taken beside another thread's must equal one taken
# alone.  Product 10, product 2 and the parallel port.
CAMERAS = {
    "zebcam1": dict(binning=2),
    "zebpro1": dict(area=(14, 4, 334, 244)),
    "ccdpar0": dict(binning=(1, 2), area=(12, 4, 212, 104)),
}
ROUNDS = 3


def test_cameras_expose_side_by_side_from_their_own_threads():
    opened = {name: zeb.Camera(name) for name in CAMERAS}
    try:
        alone = {name: cam.expose(2, **CAMERAS[name]) for name, cam in opened.items()}
        start = threading.Barrier(len(opened))
        images: dict[str, list[np.ndarray]] = {name: [] for name in opened}
        failures: list[BaseException] = []

        def observe(name: str) -> None:
            try:
                start.wait(timeout=60)
                for _ in range(ROUNDS):
                    images[name].append(opened[name].expose(2, **CAMERAS[name]))
            except BaseException as error:  # noqa: B902 - handed to the test
                failures.append(error)

        threads = [threading.Thread(target=observe, args=(name,)) for name in opened]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(300)
        assert not failures, failures
        for name, taken in images.items():
            assert len(taken) == ROUNDS
            for image in taken:
                np.testing.assert_array_equal(image, alone[name], err_msg=name)
    finally:
        for cam in opened.values():
            cam.close()


def test_one_camera_shared_by_threads_takes_their_calls_in_turn():
    with zeb.Camera("zebcam1") as cam:
        alone = cam.expose(1, binning=2)
        readings: list[float] = []
        images: list[np.ndarray] = []
        failures: list[BaseException] = []
        done = threading.Event()

        def expose() -> None:
            try:
                for _ in range(ROUNDS):
                    images.append(cam.expose(1, binning=2))
            except BaseException as error:  # noqa: B902 - handed to the test
                failures.append(error)
            finally:
                done.set()

        def watch() -> None:
            try:
                while not done.is_set() or len(readings) < 5:
                    readings.append(cam.temperature)
                    assert cam.modes == ["Normal", "Fast Readout", "Low Noise"]
            except BaseException as error:  # noqa: B902 - handed to the test
                failures.append(error)

        threads = [threading.Thread(target=expose), threading.Thread(target=watch)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(300)
        assert not failures, failures
        assert len(images) == ROUNDS and len(readings) >= 5
        for image in images:
            np.testing.assert_array_equal(image, alone)
        assert all(-100 < reading < 100 for reading in readings)
