// Reading the "serial" list of a description: the port each device sits on,
// the speed it talks at, and its model by kind.
#include "sim/bus/bus.h"
#include "sim/bus/device_names.h"
#include "sim/description/kinds.h"

namespace sim {

void read_serial_devices(const Reading& description, const Shared& shared, Bus& bus)
{
    for (const Reading& d : description.objects("serial", "devices")) {
        d.require("port");
        d.require("model");
        const std::string port = d.text("port", "");
        if (port.empty() || port.find('\\') != std::string::npos)
            d.invalid("port", "expected a port name such as COM1");
        for (const auto& other : bus.serial)
            if (same_name(other->port(), port.c_str()))
                d.invalid("port", port + " is taken by another device");
        const uint32_t baud = uint32_t(d.number("baud", 19200, 4000000));
        if (baud == 0)
            d.invalid("baud", "expected a speed above 0");
        const SerialKind& kind = find_kind(serial_kinds(), d, d.text("model", ""));
        bus.serial.push_back(
            std::make_shared<SerialDevice>(port, baud, kind.read(d, shared), shared.clock));
    }
}

}  // namespace sim
