"""Filter wheels and focusers: slots, moves, homing, positions, temperatures."""

from __future__ import annotations

import pytest

import zeb

WHEELS = [
    # name, domain it opens in by default, slots
    ("zebfil0", 0x0202, 7),  # classic: homes before its first move
    ("zebfil1", 0x0202, 10),  # self-describing
    ("COM1", 0x0203, 5),  # classic, on a serial line
]


@pytest.mark.parametrize("name, domain, slots", WHEELS)
def test_a_wheel_turns_to_each_slot_asked(name, domain, slots):
    with zeb.FilterWheel(name) as wheel:
        assert wheel.domain == domain
        assert wheel.count == slots == len(wheel)
        for slot in (2, slots - 1, 0):
            wheel.move(slot)
            assert wheel.position == slot
            assert not wheel.moving


def test_a_classic_wheel_does_not_know_its_slot_until_homed():
    with zeb.FilterWheel("zebfil0") as wheel:
        # Each open starts afresh: the library has not homed this handle.
        assert wheel.position is None
        wheel.home()
        assert wheel.position == 0


@pytest.mark.parametrize("name, domain, slots", WHEELS)
def test_a_slot_beyond_the_wheel_is_refused(name, domain, slots):
    with zeb.FilterWheel(name) as wheel:
        with pytest.raises(zeb.ZebInvalidError) as caught:
            wheel.move(slots)
        assert str(caught.value).startswith(f"slot {slots} is beyond the {slots} slots of {name}")


def test_a_focuser_moves_by_steps_and_to_positions():
    with zeb.Focuser("zebfoc0") as focuser:
        assert focuser.domain == 0x0302
        assert focuser.extent == 60000
        focuser.move_to(25000)
        assert focuser.position == 25000
        # Longer than one request (4095 steps): in turns.
        focuser.move(10000)
        assert focuser.position == 35000
        focuser.move(-123)
        assert focuser.position == 34877
        assert not focuser.moving
        focuser.home()
        assert focuser.position == 0


def test_a_move_without_waiting_returns_while_the_focuser_moves():
    with zeb.Focuser("zebfoc0") as focuser:
        focuser.move_to(30000)
        focuser.move(4000, wait=False)
        focuser.wait(timeout=60)
        assert focuser.position == 34000
        assert focuser.steps_remaining == 0


def test_a_position_beyond_the_travel_is_refused():
    with zeb.Focuser("zebfoc0") as focuser:
        with pytest.raises(zeb.ZebInvalidError) as caught:
            focuser.move_to(60001)
        assert "(0 to 60000)" in str(caught.value)


@pytest.mark.parametrize(
    "name, domain, extent, temperatures",
    [
        # Channel 0 is the focuser's reading, channels 1 to n its sensors.
        ("zebfoc0", 0x0302, 60000, [12.5, 12.5, 8.25]),
        # A classic focuser with the external probe answers every channel.
        ("COM2", 0x0303, 7000, [15.0, 15.0, 15.0]),
    ],
)
def test_focuser_temperatures(name, domain, extent, temperatures):
    with zeb.Focuser(name) as focuser:
        assert focuser.domain == domain
        assert focuser.extent == extent
        assert focuser.temperatures == pytest.approx(temperatures, abs=0.01)


def test_the_serial_focuser_moves():
    with zeb.Focuser("COM2") as focuser:
        start = focuser.position
        focuser.move(40)
        assert focuser.position == start + 40
