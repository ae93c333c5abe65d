// Faults added to the devices of a bus while they run, and taken away again
// (sim::add_faults, sim::clear_faults): what a test needs to put a fault on
// one operation of a device it has set up healthy.
#include "sim/description/fault_injection.h"

#include "sim/bus/device_names.h"
#include "sim/description/faults.h"
#include "sim/devices/stepper_faces.h"

namespace sim {

namespace {

// A USB device's faults with "on" are the bus's; the others its own.
bool is_bus_fault(const Reading& f) { return f.has("on"); }

// Faults that give "on" go to the USB device itself; the rest must be taken by a stepper model.
// The stepper's own faults are handled first, so if a non-stepper rejects them, the throw comes
// before any bus fault is added.
void add_usb(UsbDevice& device, const std::vector<Reading>& faults)
{
    std::vector<UsbFault> bus;
    std::vector<StepperFault> own;
    for (const Reading& f : faults) {
        if (is_bus_fault(f))
            bus.push_back(read_usb_fault(f));
        else
            own.push_back(read_stepper_fault(f));
    }
    if (!own.empty()) {
        bool served = false;
        // served carries the outcome out of the callback, recording whether the model turned out
        // to be a stepper.
        device.change_model([&](UsbModel& model) {
            if (Stepper* stepper = stepper_of(model)) {
                stepper->add_faults(own);
                served = true;
            }
        });
        // faults is never empty when own is not, so the error can always be placed at the first
        // fault.
        if (!served)
            faults.front().invalid("only a wheel or focuser has faults of its own (give \"on\")");
    }
    // Reached only when no own fault was rejected; the vector may be empty.
    device.add_faults(std::move(bus));
}

// Every fault of a serial device is read as the stepper's own, with no split by "on".
void add_serial(SerialDevice& device, const std::vector<Reading>& faults, const Reading& list)
{
    std::vector<StepperFault> own;
    for (const Reading& f : faults)
        own.push_back(read_stepper_fault(f));
    bool served = false;
    device.change_model([&](SerialModel& model) {
        if (Stepper* stepper = stepper_of(model)) {
            stepper->add_faults(own);
            served = true;
        }
    });
    // An empty list is accepted on any serial device, stepper or not.
    if (!served && !own.empty())
        list.invalid("only a wheel or focuser takes faults");
}

// add_parallel_camera_faults reports whether the model was a camera; an empty list passes on any
// port.
void add_parallel(ParallelPort& port, const std::vector<Reading>& faults, const Reading& list)
{
    std::vector<ParallelFault> own;
    for (const Reading& f : faults)
        own.push_back(read_parallel_fault(f));
    bool served = false;
    port.change_model(
        [&](ParallelModel& model) { served = add_parallel_camera_faults(model, own); });
    if (!served && !own.empty())
        list.invalid("only a camera takes faults");
}

}  // namespace

// Wraps the fault text under a "faults" key, so the same objects call that reads descriptions
// reads it, with places under the device's name. The first device whose name matches gets every
// fault, searching USB, then serial, then parallel. A JSON error, a bad fault or no match becomes
// false, with the message put in *error when that is given.
bool add_faults(Bus& bus, const std::string& device, const std::string& faults, std::string* error)
{
    try {
        // A parse error thrown here is caught below, like every other failure.
        const nlohmann::json json = {{"faults", nlohmann::json::parse(faults)}};
        const Reading top(json, device);
        const std::vector<Reading> list = top.objects("faults", "faults");
        for (const auto& usb : bus.usb)
            if (!usb->identity().name.empty() && same_name(usb->identity().name, device.c_str())) {
                add_usb(*usb, list);
                return true;
            }
        for (const auto& serial : bus.serial)
            if (serial->named(device.c_str())) {
                add_serial(*serial, list, top);
                return true;
            }
        for (const auto& port : bus.parallel)
            if (same_name(port->name(), device.c_str())) {
                add_parallel(*port, list, top);
                return true;
            }
        // Thrown so that the single catch fills *error in the same way as for any other failure.
        throw std::runtime_error(device + ": no such simulated device");
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

// Unlike add_faults, this clears every device whose name matches and does nothing when none does.
// A USB device loses both its bus faults and any stepper's own.
void clear_faults(Bus& bus, const std::string& device)
{
    for (const auto& usb : bus.usb)
        if (!usb->identity().name.empty() && same_name(usb->identity().name, device.c_str())) {
            usb->clear_faults();
            usb->change_model([](UsbModel& model) {
                if (Stepper* stepper = stepper_of(model))
                    stepper->clear_faults();
            });
        }
    for (const auto& serial : bus.serial)
        if (serial->named(device.c_str()))
            serial->change_model([](SerialModel& model) {
                if (Stepper* stepper = stepper_of(model))
                    stepper->clear_faults();
            });
    for (const auto& port : bus.parallel)
        if (same_name(port->name(), device.c_str()))
            port->change_model([](ParallelModel& model) { clear_parallel_camera_faults(model); });
}

}  // namespace sim
