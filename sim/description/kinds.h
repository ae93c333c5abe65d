// The kinds of device the simulator knows, by interface.  A description
// names a device's kind in its "model" field; the kind's reader turns the
// device's JSON object into its model.  A new kind is a row in kinds.cpp and
// a file beside its model that holds its reader.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "sim/bus/clock.h"
#include "sim/bus/parallel_model.h"
#include "sim/bus/serial_model.h"
#include "sim/bus/usb_device.h"
#include "sim/bus/usb_model.h"
#include "sim/bus/world.h"
#include "sim/description/json_reading.h"

namespace sim {

struct Bus;

// What every device of a bus may share.
struct Shared {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<World> world;
};

template <typename Model, typename... Extra>
struct Kind {
    const char* name;
    std::unique_ptr<Model> (*read)(const Reading& device, const Shared& shared,
                                   const Extra&... extra);
};
using UsbKind = Kind<UsbModel, UsbIdentity>;  // also given what the descriptor says
using SerialKind = Kind<SerialModel>;
using ParallelKind = Kind<ParallelModel>;

std::span<const UsbKind> usb_kinds();
std::span<const SerialKind> serial_kinds();
std::span<const ParallelKind> parallel_kinds();

// The kind of the device's "model"; an error naming the place otherwise.
template <typename K>
const K& find_kind(std::span<const K> kinds, const Reading& device, const std::string& name)
{
    for (const K& k : kinds)
        if (name == k.name)
            return k;
    device.invalid("model", "unknown device model \"" + name + "\"");
}

// The readers of each interface's list in a description, filling the bus
// (usb_config.cpp, serial_config.cpp, parallel_config.cpp).
void read_usb_devices(const Reading& description, const Shared& shared, Bus& bus);
void read_serial_devices(const Reading& description, const Shared& shared, Bus& bus);
void read_parallel_ports(const Reading& description, const Shared& shared, Bus& bus);

// The readers of the kinds, each beside its model.
std::unique_ptr<UsbModel> read_usb_camera(const Reading& device, const Shared& shared,
                                          const UsbIdentity& id);  // camera_config.cpp
std::unique_ptr<UsbModel> read_usb_echo(const Reading& device, const Shared& shared,
                                        const UsbIdentity& id);  // echo_model.cpp
std::unique_ptr<SerialModel> read_serial_echo(const Reading& device,
                                              const Shared& shared);  // serial_echo_model.cpp
// stepper_config.cpp
std::unique_ptr<UsbModel> read_usb_wheel(const Reading& device, const Shared& shared,
                                         const UsbIdentity& id);
std::unique_ptr<UsbModel> read_usb_focuser(const Reading& device, const Shared& shared,
                                           const UsbIdentity& id);
std::unique_ptr<SerialModel> read_serial_wheel(const Reading& device, const Shared& shared);
std::unique_ptr<SerialModel> read_serial_focuser(const Reading& device, const Shared& shared);
std::unique_ptr<ParallelModel> read_parallel_echo(const Reading& device,
                                                  const Shared& shared);  // parallel_echo_model.cpp
std::unique_ptr<ParallelModel>
read_parallel_camera(const Reading& device, const Shared& shared);  // parallel_camera_config.cpp

}  // namespace sim
