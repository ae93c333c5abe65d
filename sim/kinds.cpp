/*
 * Holds one table of simulated device kinds for each bus, each entry pairing a kind's name with
 * the function listed beside it, and hands each table out as a read-only span.
 */
#include "sim/kinds.h"

namespace sim {

namespace {

const UsbKind usb[] = {
    {"camera", read_usb_camera},
    {"echo", read_usb_echo},
};

const SerialKind serial[] = {
    {"echo", read_serial_echo},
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
