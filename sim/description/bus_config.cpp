// Reading the JSON description of the simulated devices (docs/simulator.md):
// the clock and the world here, each interface's list by its reader, each
// device by its kind (kinds.h).
#include <stdexcept>

#include "sim/bus/bus.h"
#include "sim/description/kinds.h"

namespace sim {

namespace {

using Section = void (*)(const Reading&, const Shared&, Bus&);
const Section sections[] = {read_usb_devices, read_serial_devices, read_parallel_ports};

}  // namespace

Bus::Bus(double time_scale)
    : clock(std::make_shared<Clock>(time_scale)), world(std::make_shared<World>())
{
}

Bus::~Bus()
{
    clock->stop();
    // The devices (and the threads serving their lines) go before the rest.
    serial.clear();
    parallel.clear();
    usb.clear();
}

std::shared_ptr<Bus> load_bus(const std::string& json_text)
{
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::exception& e) {  // a syntax error, a number out of range
        throw std::runtime_error(std::string("not valid JSON: ") + e.what());
    }
    const Reading description(doc, "");
    if (!doc.is_object())
        description.invalid("expected an object");
    const double scale = description.real_at_least("time_scale", 1.0, 0);
    auto bus = std::make_shared<Bus>(scale);
    const Reading world = description.object("world");
    for (const auto& [name, value] : world.value().items()) {
        if (!value.is_number())
            world.invalid(name.c_str(), "expected a number");
        bus->world->set(name, value.get<double>());
    }
    const Reading service = description.object("service");
    if (service.has("linger")) {
        bus->service_linger = service.real("linger", 0);
        if (!(*bus->service_linger >= 0))
            service.invalid("linger", "expected a number of at least 0");
    }
    const Shared shared{bus->clock, bus->world};
    for (Section read : sections)
        read(description, shared, *bus);
    return bus;
}

}  // namespace sim
