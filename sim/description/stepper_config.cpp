// Reading a simulated wheel's "wheel" object or a focuser's "focuser" object
// (docs/simulator.md), on the USB bus or on a serial line.
#include <cmath>

#include "libzeb/contract/products.h"
#include "libzeb/contract/stepper_protocol.h"
#include "sim/description/fault_reading.h"
#include "sim/description/faults.h"
#include "sim/description/kinds.h"
#include "sim/devices/stepper_faces.h"

namespace sim {

namespace {

// The maker's classic devices by hardware type code: what they are, and
// their mechanics (slot spacing, where slot 0 lies from the home index, and
// how fast they step).
struct Classic {
    bool focuser;
    // Steps from each slot to the next, one entry per slot. The focuser row has none.
    std::vector<int32_t> slot_steps;
    int32_t offset;
    double rate;
};

// Rows are indexed by the type code itself, 0 to 10. The lookup does not check its bound, so every
// caller keeps code below 11. For example, code 2 gives seven slots of 34 or 35 steps, with slot 0
// lying 14 steps from home, at rate 100.
const Classic& classic(uint8_t code)
{
    static const Classic table[] = {
        {false, std::vector<int32_t>(5, 48), 0, 100},
        {false, std::vector<int32_t>(3, 80), 48, 100},
        {false, {34, 34, 35, 34, 34, 35, 35}, 14, 100},
        {false, std::vector<int32_t>(8, 30), 18, 100},
        {false, std::vector<int32_t>(15, 48), 0, 16},
        {false, std::vector<int32_t>(12, 20), 6, 16},
        {false, std::vector<int32_t>(10, 24), 0, 16},
        {true, {}, 0, 100},
        {false, std::vector<int32_t>(7, 52), 14, 20},
        {false, std::vector<int32_t>(20, 29), 494, 20},
        {false, std::vector<int32_t>(12, 48), 35, 20},
    };
    return table[code];
}

// Reads a list of JSON numbers as doubles. A value that is not a list, or any item that is not a
// number, is an error. The fallback is used only when the field is absent, so [] gives an empty
// vector.
std::vector<double> reals(const Reading& r, const char* field, std::vector<double> fallback)
{
    if (!r.has(field))
        return fallback;
    const nlohmann::json& list = r.value()[field];
    if (!list.is_array())
        r.invalid(field, "expected a list of numbers");
    std::vector<double> out;
    for (const auto& v : list) {
        if (!v.is_number())
            r.invalid(field, "expected a list of numbers");
        out.push_back(v.get<double>());
    }
    return out;
}

// Accepts only a whole value within [low, high]. For example, with [1, 4095], 12.0 gives 12, while
// 12.5 and 4096 both fail.
int64_t whole(const Reading& r, const char* field, double value, double low, double high)
{
    if (!(value >= low && value <= high) || value != std::floor(value))
        r.invalid(field, "expected a whole number from " + std::to_string(int64_t(low)) + " to " +
                             std::to_string(int64_t(high)));
    return int64_t(value);
}

}  // namespace

// A request, when given, narrows the fault to one request word. Each effect present sets kind and
// counts once, and any count but 1 fails. For example, silent plus stall counts 2 and fails, and
// "silent": false counts nothing.
StepperFault read_stepper_fault(const Reading& f)
{
    StepperFault fault;
    if (f.has("request"))
        fault.request = uint16_t(f.number("request", 0, 0xFFFF));
    read_fault_window(f, fault);
    int effects = 0;
    if (f.flag("silent", false)) {
        fault.kind = StepperFault::Kind::silent;
        ++effects;
    }
    if (f.has("reply")) {
        fault.kind = StepperFault::Kind::reply;
        fault.reply = uint16_t(f.number("reply", 0, 0xFFFF));
        ++effects;
    }
    if (f.has("delay")) {
        fault.kind = StepperFault::Kind::delay;
        fault.delay = f.real_at_least("delay", 0, 0);
        ++effects;
    }
    if (f.has("deliver")) {
        fault.kind = StepperFault::Kind::deliver;
        fault.deliver = uint32_t(f.number("deliver", 0, 0xFFFFFFFF));
        ++effects;
    }
    if (f.flag("stall", false)) {
        fault.kind = StepperFault::Kind::stall;
        ++effects;
    }
    if (effects != 1)
        f.invalid("give exactly one of silent, reply, delay, deliver or stall");
    return fault;
}

namespace {

// The slot layout is chosen in this order. Old-fashioned firmware forces the 5-slot classic layout
// with offset 0, whatever hwtype says. A classic code takes its row's spacing and offset. Any
// other code takes "slots", default 5 and from 1 to 255, of 100 steps each.
void read_wheel(const Reading& r, StepperConfig& c)
{
    std::vector<int32_t> steps;
    int32_t offset = 0;
    if (c.firmware == ZEB_STEPPER_OLD_FASHIONED_FWREV) {
        steps = classic(0).slot_steps;  // the 5-slot wheel
    } else if (c.hwtype < 11) {
        steps = classic(c.hwtype).slot_steps;
        offset = classic(c.hwtype).offset;
    } else {
        const size_t slots = size_t(r.number("slots", 5, 255));
        if (slots == 0)
            r.invalid("slots", "expected at least 1");
        steps.assign(slots, 100);
    }
    // slot_steps is either a list, whose length must equal the slot count and whose items are
    // whole numbers from 1 to 4095, or a single number for every slot. For example, a 3-slot wheel
    // with [80, 80, 81] keeps those values, and with 90 it becomes [90, 90, 90].
    if (r.has("slot_steps")) {
        if (r.value()["slot_steps"].is_array()) {
            const auto list = reals(r, "slot_steps", {});
            if (list.size() != steps.size())
                r.invalid("slot_steps", "expected " + std::to_string(steps.size()) + " values");
            for (size_t k = 0; k < list.size(); ++k)
                steps[k] = int32_t(whole(r, "slot_steps", list[k], 1, 4095));
        } else {
            // number() also accepts texts such as "0x50". Zero passes its bound and is rejected on
            // the next line.
            const int32_t each = int32_t(r.number("slot_steps", 100, 4095));
            if (each == 0)
                r.invalid("slot_steps", "expected at least 1");
            steps.assign(steps.size(), each);
        }
    }
    c.slot_steps = steps;
    // offset defaults to the classic row's offset or 0. It is read after the layout, whatever
    // slot_steps says.
    c.offset = int32_t(r.number("offset", uint64_t(offset), 1000000));
    c.start = int64_t(r.number("start", 0, 1000000));
}

// A classic focuser whose firmware low byte is below ZEB_STEPPER_ONE_SENSOR_FW_LOW defaults to an
// extent of 2100; every other focuser defaults to 7000. extent is read first because position
// takes its default and bound from it. For example, extent 7000 gives a default position of 3500
// and allows 0 to 7000.
void read_focuser(const Reading& r, StepperConfig& c)
{
    const int fw_low = c.firmware & 0xFF;
    const bool classic_focuser = c.hwtype != ZEB_STEPPER_HWTYPE_DESCRIBED;
    c.extent = int32_t(
        r.number("extent", classic_focuser && fw_low < ZEB_STEPPER_ONE_SENSOR_FW_LOW ? 2100 : 7000,
                 0x7FFFFFFF));
    c.start = int64_t(r.number("position", uint64_t(c.extent / 2), uint64_t(c.extent)));
    // Defaults to one sensor at 20. An empty list passes, and more than 255 entries fail.
    c.temperatures = reals(r, "temperatures", {20.0});
    if (c.temperatures.size() > 255)
        r.invalid("temperatures", "at most 255 sensors");
    const Reading probe = r.object("probe");
    // A missing probe or field uses the default list. Any other list must hold exactly 7 numbers
    // before it is copied.
    const auto coefficients = reals(probe, "coefficients", {-50.0, 0.01, 0, 0, 0, 0, 0});
    if (coefficients.size() != 7)
        probe.invalid("coefficients", "expected a list of 7 values");
    std::copy(coefficients.begin(), coefficients.end(), c.coefficients.begin());
    // raw is read as a real, so it can be checked against the signed 16-bit range before the cast.
    // Without it, c.raw keeps its default.
    if (probe.has("raw"))
        c.raw = int16_t(whole(probe, "raw", probe.real("raw", 0), -32768, 32767));
    c.probe_plugged = probe.flag("plugged", true);
}

// hwtype and firmware are read first, because rate, read_wheel and read_focuser take defaults from
// them. A classic code must match the device's kind. For example, hwtype 7 on a wheel fails, since
// row 7 is a focuser.
StepperConfig read_stepper(const Reading& device, bool focuser, const std::string& name)
{
    const Reading r = device.object(focuser ? "focuser" : "wheel");
    StepperConfig c;
    c.focuser = focuser;
    c.name = name;
    c.hwtype = uint8_t(r.number("hwtype", ZEB_STEPPER_HWTYPE_DESCRIBED, 255));
    if (c.hwtype < 11 && classic(c.hwtype).focuser != focuser)
        r.invalid("hwtype", "code " + std::to_string(c.hwtype) + " is a " +
                                (focuser ? "filter wheel's" : "focuser's"));
    c.firmware = uint16_t(r.number("firmware", 0x8030, 0xFFFF));
    c.model = r.text("name", focuser ? "ZEB Focuser" : "ZEB Filter Wheel");
    // rate defaults to the classic row's rate or 100 and must be above 0. reported_rate defaults
    // to rate rounded and capped at 4095, so 16.4 gives 16.
    c.rate = r.real_at_least("rate", c.hwtype < 11 ? classic(c.hwtype).rate : 100, 0, true);
    c.reported_rate =
        uint16_t(r.number("reported_rate", uint64_t(std::min(std::lround(c.rate), 4095L)), 4095));
    if (focuser)
        read_focuser(r, c);
    else
        read_wheel(r, c);
    // Faults are read from the wheel or focuser object, not from the device object.
    c.faults = read_faults(r, read_stepper_fault);
    return c;
}

// Endpoints come from the library's product entry when it gives nonzero ones, and otherwise are
// 0x02 out and 0x82 in. The stepper is named by the USB name, or by the serial when no name is
// given.
std::unique_ptr<UsbModel> read_usb(const Reading& device, const Shared& shared,
                                   const UsbIdentity& id, bool focuser)
{
    const zeb_usb_product* p = zeb_find_usb_product(id.product_id);
    const uint8_t out = p && p->out_endpoint ? p->out_endpoint : 0x02;
    const uint8_t in = p && p->in_endpoint ? p->in_endpoint : 0x82;
    auto stepper = std::make_unique<Stepper>(
        read_stepper(device, focuser, id.name.empty() ? id.serial : id.name), shared.world);
    return usb_stepper(std::move(stepper), shared.clock, out, in);
}

// A serial stepper is named after its port.
std::unique_ptr<SerialModel> read_serial(const Reading& device, const Shared& shared, bool focuser)
{
    return serial_stepper(std::make_unique<Stepper>(
        read_stepper(device, focuser, device.text("port", "")), shared.world));
}

}  // namespace

// The four entry points listed in kinds.cpp differ only in interface and in the focuser flag.
std::unique_ptr<UsbModel> read_usb_wheel(const Reading& device, const Shared& shared,
                                         const UsbIdentity& id)
{
    return read_usb(device, shared, id, false);
}

std::unique_ptr<UsbModel> read_usb_focuser(const Reading& device, const Shared& shared,
                                           const UsbIdentity& id)
{
    return read_usb(device, shared, id, true);
}

std::unique_ptr<SerialModel> read_serial_wheel(const Reading& device, const Shared& shared)
{
    return read_serial(device, shared, false);
}

std::unique_ptr<SerialModel> read_serial_focuser(const Reading& device, const Shared& shared)
{
    return read_serial(device, shared, true);
}

}  // namespace sim
