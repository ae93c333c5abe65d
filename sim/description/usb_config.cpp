// Reading the "usb" list of a description: what the kernel driver tells of
// each device, the faults to inject, and its model by kind.
#include "libzeb/contract/products.h"
#include "sim/bus/bus.h"
#include "sim/description/fault_reading.h"
#include "sim/description/faults.h"
#include "sim/description/kinds.h"

namespace sim {

// Reads one USB fault. "on" picks the transfer, read_fault_window reads the timing, and exactly
// one effect sets the kind. fault is value-initialized, so any field an effect does not set stays
// zero.
UsbFault read_usb_fault(const Reading& f)
{
    UsbFault fault{};
    const std::string on = f.text("on", "");
    if (on == "bulk_in")
        fault.on = UsbFault::On::bulk_in;
    else if (on == "bulk_out")
        fault.on = UsbFault::On::bulk_out;
    else if (on == "descriptor")
        fault.on = UsbFault::On::descriptor;
    else if (on == "string")
        fault.on = UsbFault::On::string;
    else
        f.invalid("on", "expected bulk_in, bulk_out, descriptor or string");
    read_fault_window(f, fault);
    int kinds = 0;
    // A flag counts only when it is true, so "fail": false is the same as leaving it out.
    const std::pair<const char*, UsbFault::Kind> flags[] = {
        {"fail", UsbFault::Kind::fail},
        {"unplug", UsbFault::Kind::unplug},
        {"mute", UsbFault::Kind::mute},
        {"end_stream", UsbFault::Kind::end_stream},
    };
    for (const auto& [field, kind] : flags)
        if (f.flag(field, false)) {
            fault.kind = kind;
            ++kinds;
        }
    // deliver makes a short transfer; status defaults to 0 when it is not given.
    if (f.has("deliver")) {
        fault.kind = UsbFault::Kind::short_transfer;
        fault.deliver = uint32_t(f.number("deliver", 0, 0xFFFFFFFF));
        fault.status = uint32_t(f.number("status", 0, 0xFFFFFFFF));
        ++kinds;
    }
    if (f.has("delay")) {
        fault.kind = UsbFault::Kind::delay;
        fault.delay = f.real_at_least("delay", 0, 0);
        ++kinds;
    }
    // For example, fail plus delay counts 2 and fails, and giving no effect counts 0 and fails.
    if (kinds != 1)
        f.invalid("give exactly one of fail, unplug, mute, end_stream, deliver or delay");
    // These checks run after counting, when the kind is settled. end_stream and delay are allowed
    // only on bulk_in.
    if (fault.kind == UsbFault::Kind::end_stream && fault.on != UsbFault::On::bulk_in)
        f.invalid("end_stream", "only a bulk_in transfer can end a stream");
    if (fault.kind == UsbFault::Kind::delay && fault.on != UsbFault::On::bulk_in)
        f.invalid("delay", "only a bulk_in transfer can come late");
    return fault;
}

namespace {

// "hotplug": [{"at": 30, "unplug": true}, {"at": 45, "plug": true}]
PlugEvent read_plug_event(const Reading& e)
{
    // at is required and must be at least 0. The event returned holds at and whether it is a
    // plug-in: true for plug, false for unplug.
    e.require("at");
    const double at = e.real("at", 0);
    if (!(at >= 0))
        e.invalid("at", "expected a number of at least 0");
    const bool unplug = e.flag("unplug", false), plug = e.flag("plug", false);
    // Equal values catch both being given and neither being given.
    if (unplug == plug)
        e.invalid("give exactly one of unplug or plug");
    return {at, plug};
}

// What a product id speaks when its description does not say.
const char* default_model(uint16_t product_id)
{
    // An unknown product id falls back to the echo model. A known family other than filter wheel
    // or focuser reads as a camera.
    const zeb_usb_product* p = zeb_find_usb_product(product_id);
    if (!p)
        return "echo";
    switch (p->family) {
    case zeb_product_family::filter_wheel:
        return "wheel";
    case zeb_product_family::focuser:
        return "focuser";
    default:
        return "camera";
    }
}

}  // namespace

// index counts devices in list order and is handed to each UsbDevice.
void read_usb_devices(const Reading& description, const Shared& shared, Bus& bus)
{
    int index = 0;
    for (const Reading& d : description.objects("usb", "devices")) {
        d.require("product_id");
        UsbIdentity id;
        id.name = d.text("name", "");
        id.service = d.text("service", "zebusb");
        // Ids and release are checked against 16 bits before the cast.
        id.vendor_id = uint16_t(d.number("vendor_id", 0xC0EC, 0xFFFF));
        id.product_id = uint16_t(d.number("product_id", 0, 0xFFFF));
        id.release = uint16_t(d.number("release", 0x0100, 0xFFFF));
        id.serial = d.text("serial", "");
        // A serial text longer than 126 characters is refused.
        if (id.serial.size() > 126)
            d.invalid("serial", "longer than 126 characters");
        // serial_index defaults to 3 when a serial is given and to 0 otherwise; for example,
        // serial "A1" gives 3.
        id.serial_index = uint8_t(d.number("serial_index", id.serial.empty() ? 0 : 3, 255));
        // Faults and hotplug events are read once here and kept by the device across plug cycles;
        // only the model is made again.
        std::vector<UsbFault> faults = read_faults(d, read_usb_fault);
        std::vector<PlugEvent> plug_events;
        for (const Reading& e : d.objects("hotplug", "plug events"))
            plug_events.push_back(read_plug_event(e));
        // model defaults by product id, so a description may leave it out.
        const std::string model = d.text("model", default_model(id.product_id));
        // kind points into the static table from usb_kinds(), so the pointer captured by the
        // lambda below stays valid.
        const UsbKind* kind = &find_kind(usb_kinds(), d, model);
        // The model as at power-on, made again each time the device is
        // plugged in, from its own copy of the device's description.
        auto make_model = [json = std::make_shared<const nlohmann::json>(d.value()),
                           where = d.where(), kind, shared,
                           id] { return kind->read(Reading(*json, where), shared, id); };
        // The lambda has already copied id, so moving id into the device leaves make_model with
        // its own copy.
        bus.usb.push_back(std::make_shared<UsbDevice>(std::move(id), std::move(make_model),
                                                      std::move(faults), std::move(plug_events),
                                                      index, shared.clock));
        ++index;
    }
}

}  // namespace sim
