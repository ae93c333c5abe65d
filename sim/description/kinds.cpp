/*
 * Lists, per interface, the kinds a description may name in a device's "model", each with its
 * reader. find_kind walks these rows in order and needs an exact, case-sensitive match, so adding
 * a kind means adding a row here.
 */
#include "sim/description/kinds.h"

namespace sim {

namespace {

const UsbKind usb[] = {
    {"camera", read_usb_camera},
    {"echo", read_usb_echo},
    {"wheel", read_usb_wheel},
    {"focuser", read_usb_focuser},
};

const SerialKind serial[] = {
    {"echo", read_serial_echo},
    {"wheel", read_serial_wheel},
    {"focuser", read_serial_focuser},
};

const ParallelKind parallel[] = {
    {"camera", read_parallel_camera},
    {"echo", read_parallel_echo},
};

}  // namespace

std::span<const UsbKind> usb_kinds() { return usb; }
std::span<const SerialKind> serial_kinds() { return serial; }
std::span<const ParallelKind> parallel_kinds() { return parallel; }

}  // namespace sim
