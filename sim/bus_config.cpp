// Reading the JSON description of the simulated devices (docs/simulator.md).
#include <array>
#include <cstdlib>
#include <type_traits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "libzeb/contract/products.h"
#include "sim/bus.h"
#include "sim/camera_models.h"
#include "sim/echo_model.h"

namespace sim {
namespace {

using nlohmann::json;

// Every reading error ends the whole load with a std::runtime_error whose text is the JSON path of
// the bad value, a colon and the complaint, such as "usb[1].faults[0].on: expected bulk_in,
// bulk_out, descriptor or string".
[[noreturn]] void invalid(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

// Numbers may be written as JSON numbers or as texts such as "0x0120".
uint64_t number(const json& value, const std::string& where)
{
    // Integers pass straight through once their sign is checked; a JSON number with a fraction
    // such as 1.5 is neither integer kind nor a string, so it reaches the error at the end.
    if (value.is_number_unsigned() || value.is_number_integer()) {
        if (value.is_number_integer() && value.get<int64_t>() < 0)
            invalid(where, "must not be negative");
        return value.get<uint64_t>();
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        char* end = nullptr;
        // Base 0 lets the text choose its base: "0x0120" gives 288, "0755" is read as octal 493,
        // and "42" as decimal 42.
        uint64_t v = std::strtoull(text.c_str(), &end, 0);
        // The whole text must be consumed, so "" and "12abc" are rejected rather than read as 0 or
        // 12.
        if (!text.empty() && end && *end == '\0')
            return v;
    }
    invalid(where, "expected a number");
}

uint64_t number_in(const json& object, const char* field, uint64_t fallback, uint64_t max,
                   const std::string& where)
{
    // A missing field yields the fallback without a check against max; every fallback passed in
    // this file lies within its max.
    if (!object.contains(field))
        return fallback;
    uint64_t v = number(object[field], where + "." + field);
    // This check is what keeps the narrowing casts at the call sites exact: 0x10000 for a 16-bit
    // field is refused rather than wrapped to 0.
    if (v > max)
        invalid(where + "." + field, "too large (at most " + std::to_string(max) + ")");
    return v;
}

std::string text_in(const json& object, const char* field, const std::string& fallback,
                    const std::string& where)
{
    if (!object.contains(field))
        return fallback;
    // Only a JSON string is accepted; a number or null under a text field is an error and is not
    // converted.
    if (!object[field].is_string())
        invalid(where + "." + field, "expected a text");
    return object[field].get<std::string>();
}

UsbFault parse_fault(const json& f, const std::string& where)
{
    if (!f.is_object())
        invalid(where, "expected an object");
    // Starting from a value-initialized fault keeps deliver, status and delay at 0 for the kinds
    // that do not set them.
    UsbFault fault{};
    // "on" has no usable fallback: an absent field gives the empty text and therefore the error
    // below.
    const std::string on = text_in(f, "on", "", where);
    if (on == "bulk_in")
        fault.on = UsbFault::On::bulk_in;
    else if (on == "bulk_out")
        fault.on = UsbFault::On::bulk_out;
    else if (on == "descriptor")
        fault.on = UsbFault::On::descriptor;
    else if (on == "string")
        fault.on = UsbFault::On::string;
    else
        invalid(where + ".on", "expected bulk_in, bulk_out, descriptor or string");
    // Without "after" and "count" the fault hits only the first request of its kind.
    fault.after = uint32_t(number_in(f, "after", 0, 0xFFFFFFFF, where));
    fault.count = uint32_t(number_in(f, "count", 1, 0xFFFFFFFF, where));
    // Each kind flag overwrites kind and bumps kinds; only the final count decides, so two flags
    // are rejected even though the later one would have won.
    int kinds = 0;
    // A flag counts only when present and true; "fail": false is the same as leaving it out.
    if (f.value("fail", false)) {
        fault.kind = UsbFault::Kind::fail;
        ++kinds;
    }
    if (f.value("unplug", false)) {
        fault.kind = UsbFault::Kind::unplug;
        ++kinds;
    }
    if (f.value("mute", false)) {
        fault.kind = UsbFault::Kind::mute;
        ++kinds;
    }
    // deliver counts by presence, not value: "deliver": 0 asks for a short transfer that moves no
    // bytes, with status defaulting to 0.
    if (f.contains("deliver")) {
        fault.kind = UsbFault::Kind::short_transfer;
        fault.deliver = uint32_t(number_in(f, "deliver", 0, 0xFFFFFFFF, where));
        fault.status = uint32_t(number_in(f, "status", 0, 0xFFFFFFFF, where));
        ++kinds;
    }
    if (kinds != 1)
        invalid(where, "give exactly one of fail, unplug, mute or deliver");
    return fault;
}

// N comes from the std::array itself, so the JSON list must have exactly as many entries as the
// config field has.
template <size_t N, typename T>
void array_in(const json& object, const char* field, std::array<T, N>& out, uint64_t max,
              const std::string& where)
{
    if (!object.contains(field))
        return;
    const json& a = object[field];
    const std::string at = where + "." + field;
    if (!a.is_array() || a.size() != N)
        invalid(at, "expected a list of " + std::to_string(N) + " values");
    for (size_t i = 0; i < N; ++i) {
        // Floating-point elements take any JSON number and never look at max, which is why the
        // pixel call passes 0; integer elements accept the same forms as number() and are
        // range-checked before the cast.
        if constexpr (std::is_floating_point_v<T>) {
            if (!a[i].is_number())
                invalid(at, "expected numbers");
            out[i] = a[i].get<T>();
        } else {
            uint64_t v = number(a[i], at);
            if (v > max)
                invalid(at, "too large (at most " + std::to_string(max) + ")");
            out[i] = T(v);
        }
    }
}

double real_in(const json& object, const char* field, double fallback, const std::string& where)
{
    if (!object.contains(field))
        return fallback;
    if (!object[field].is_number())
        invalid(where + "." + field, "expected a number");
    return object[field].get<double>();
}

bool camera_product(uint16_t id)
{
    // An id counts as a camera only when the product table knows it and files it under one of the
    // two camera families; an unknown id is never a camera.
    const zeb_usb_product* p = zeb_find_usb_product(id);
    return p && (p->family == zeb_product_family::camera2 || p->family == zeb_product_family::camera10);
}

std::unique_ptr<UsbModel> make_camera(const UsbIdentity& id, const json& device,
                                      const std::string& where)
{
    if (!camera_product(id.product_id))
        invalid(where + ".model", "a camera needs product_id 2, 10 or 0x100 to 0x10F");
    CameraConfig c;
    c.product_id = id.product_id;
    c.release = id.release;
    const json empty = json::object();
    // The camera object is optional: without it an empty object is read instead, so every field
    // below takes its default.
    const json& cam = device.contains("camera") ? device["camera"] : empty;
    const std::string at = where + ".camera";
    if (!cam.is_object())
        invalid(at, "expected an object");
    // The default hardware revision depends on the product: 0x0101 for product 2, 0x0100 for any
    // other camera.
    c.hwrev = uint16_t(number_in(cam, "hwrev", id.product_id == 2 ? 0x0101 : 0x0100, 0xFFFF, at));
    c.serno = uint16_t(number_in(cam, "serno", 1, 0xFFFF, at));
    c.sensor = text_in(cam, "sensor", "", at);
    c.name = text_in(cam, "name", "", at);
    array_in(cam, "array", c.array, 0xFFFF, at);
    array_in(cam, "visible", c.visible, 0xFFFF, at);
    array_in(cam, "pixel", c.pixel, 0, at);
    c.capabilities = uint32_t(number_in(cam, "capabilities", 0, 0xFFFFFFFF, at));
    c.info_length = uint16_t(number_in(cam, "info_length", 25, 0xFFFF, at));
    c.model_id = uint16_t(number_in(cam, "model_id", 0, 0xFFFF, at));
    // Calibration is optional and so is each of its two values; whatever is absent keeps the value
    // CameraConfig already holds.
    if (cam.contains("calibration")) {
        const json& cal = cam["calibration"];
        if (!cal.is_object())
            invalid(at + ".calibration", "expected an object");
        c.slope = real_in(cal, "slope", c.slope, at + ".calibration");
        c.intercept = real_in(cal, "intercept", c.intercept, at + ".calibration");
    }
    // camera_product has already shown that the table lookup succeeds, so only the family is
    // consulted here: camera2 products get make_camera2, every other camera make_camera10.
    return zeb_find_usb_product(id.product_id)->family == zeb_product_family::camera2
               ? make_camera2(c)
               : make_camera10(c);
}

std::unique_ptr<UsbModel> make_model(const UsbIdentity& id, const json& device,
                                     const std::string& where)
{
    // The product id sets the default: camera products become cameras and anything else an echo
    // device; an explicit "echo" wins even for a camera id.
    const std::string kind =
        text_in(device, "model", camera_product(id.product_id) ? "camera" : "echo", where);
    if (kind == "echo")
        return std::make_unique<EchoModel>();
    if (kind == "camera")
        return make_camera(id, device, where);
    invalid(where + ".model", "unknown device model \"" + kind + "\"");
}

}  // namespace

std::shared_ptr<Bus> load_bus(const std::string& json_text)
{
    json doc;
    try {
        // nlohmann's parse_error is rewrapped so that syntax errors reach the caller as
        // std::runtime_error, like every other failure of load_bus.
        doc = json::parse(json_text);
    } catch (const json::parse_error& e) {
        throw std::runtime_error(std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object())
        invalid("description", "expected an object");
    auto bus = std::make_shared<Bus>();
    if (doc.contains("time_scale")) {
        // time_scale takes any JSON number of at least 0, fractions included; a text such as "2"
        // is refused here, unlike the integer fields.
        if (!doc["time_scale"].is_number() || doc["time_scale"].get<double>() < 0)
            invalid("time_scale", "expected a number of at least 0");
        bus->time_scale = doc["time_scale"].get<double>();
    }
    if (doc.contains("usb")) {
        if (!doc["usb"].is_array())
            invalid("usb", "expected a list of devices");
        // index counts devices in list order; it labels the error paths and is passed to each
        // device as its bus index.
        int index = 0;
        for (const json& d : doc["usb"]) {
            const std::string where = "usb[" + std::to_string(index) + "]";
            if (!d.is_object())
                invalid(where, "expected an object");
            // product_id is the one required field, because it decides the default model and
            // camera revision below.
            if (!d.contains("product_id"))
                invalid(where, "product_id is missing");
            UsbIdentity id;
            id.name = text_in(d, "name", "", where);
            id.service = text_in(d, "service", "zebusb", where);
            id.vendor_id = uint16_t(number_in(d, "vendor_id", 0xC0EC, 0xFFFF, where));
            id.product_id = uint16_t(number_in(d, "product_id", 0, 0xFFFF, where));
            id.release = uint16_t(number_in(d, "release", 0x0100, 0xFFFF, where));
            id.serial = text_in(d, "serial", "", where);
            if (id.serial.size() > 126)
                invalid(where + ".serial", "longer than 126 characters");
            // A given serial defaults its string index to 3 and an empty one to 0; either default
            // can be overridden with any value up to 255.
            id.serial_index =
                uint8_t(number_in(d, "serial_index", id.serial.empty() ? 0 : 3, 255, where));
            // All faults are read before the model, so a bad fault is reported first even when the
            // model section is wrong too.
            std::vector<UsbFault> faults;
            if (d.contains("faults")) {
                if (!d["faults"].is_array())
                    invalid(where + ".faults", "expected a list");
                for (size_t i = 0; i < d["faults"].size(); ++i)
                    faults.push_back(
                        parse_fault(d["faults"][i], where + ".faults[" + std::to_string(i) + "]"));
            }
            // Building the model can still throw, so a device joins the bus only after everything
            // about it has been read.
            auto model = make_model(id, d, where);
            bus->usb.push_back(
                std::make_shared<UsbDevice>(std::move(id), std::move(model), std::move(faults), index));
            ++index;
        }
    }
    return bus;
}

}  // namespace sim
