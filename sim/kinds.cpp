#include "sim/kinds.h"

namespace sim {

namespace {

const UsbKind usb[] = {
    {"camera", read_usb_camera},
    {"echo", read_usb_echo},
};

}  // namespace

std::span<const UsbKind> usb_kinds() { return usb; }

}  // namespace sim
