// Reading a simulated USB camera's "camera" object (docs/simulator.md).
#include "libzeb/contract/camera2_protocol.h"
#include "libzeb/contract/products.h"
#include "sim/description/kinds.h"
#include "sim/devices/camera_models.h"

namespace sim {

namespace {

// All eight fields are required and must fit in 16 bits. The braced list fills
// zeb_frame_geometry's members in their declared order, so the fields array has to keep that
// order.
zeb_frame_geometry read_geometry(const Reading& g)
{
    const char* fields[] = {"grab_height", "top_flush",   "bottom_height", "bottom_flush",
                            "left_width",  "left_offset", "right_width",   "right_offset"};
    uint16_t v[8];
    for (int i = 0; i < 8; ++i) {
        g.require(fields[i]);
        v[i] = uint16_t(g.number(fields[i], 0, 0xFFFF));
    }
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

ReadoutConfig read_readout(const Reading& r, uint16_t release)
{
    ReadoutConfig out;
    // number caps both values at 2, so only the lower bound needs its own check; 0 is the one
    // out-of-range value that gets through number.
    out.sections = int(r.number("sections", 1, 2));
    out.outputs = int(r.number("outputs", 1, 2));
    if (out.sections < 1)
        r.invalid("sections", "expected 1 or 2");
    if (out.outputs < 1)
        r.invalid("outputs", "expected 1 or 2");
    out.top_flush = uint16_t(r.number("top_flush", 0, 0xFFFF));
    out.bottom_flush = uint16_t(r.number("bottom_flush", 0, 0xFFFF));
    out.left_offset = uint16_t(r.number("left_offset", 0, 0xFFFF));
    out.right_offset = uint16_t(r.number("right_offset", 0, 0xFFFF));
    if (r.has("left_columns"))
        out.left_columns = uint32_t(r.number("left_columns", 0, 0xFFFF));
    out.seconds = r.real_at_least("seconds", 0, 0);
    if (r.has("geometry"))
        out.fixed = read_geometry(r.object("geometry"));
    // The plain frame is one section read through one output, with no fixed geometry.
    const bool plain = out.sections == 1 && out.outputs == 1 && !out.fixed;
    // The caller passes 0xFFFF as the release for product 2, so only product-10 firmware below
    // 0x0200 is held to the plain frame.
    if (release < 0x0200 && !plain)
        r.invalid("firmware below 0x0200 reports no geometry: it sends the plain frame only");
    return out;
}

// Each field missing from the object keeps CoolerConfig's default; every field but ambient must be
// at least 0.
CoolerConfig read_cooler(const Reading& r)
{
    CoolerConfig c;
    c.ambient = r.real("ambient", c.ambient);
    c.max_delta = r.real_at_least("max_delta", c.max_delta, 0);
    c.max_heat = r.real_at_least("max_heat", c.max_heat, 0);
    c.time_constant = r.real_at_least("time_constant", c.time_constant, 0);
    return c;
}

}  // namespace

// Copies the configured array and visible area into the geometry a sky renders against; only the
// first of the two pixel sizes is carried over.
SensorGeometry sensor_geometry(const CameraConfig& c)
{
    SensorGeometry sensor;
    sensor.array_width = int32_t(c.array[0]);
    sensor.array_height = int32_t(c.array[1]);
    sensor.visible_left = int32_t(c.visible[0]);
    sensor.visible_top = int32_t(c.visible[1]);
    sensor.visible_width = int32_t(c.visible[2]);
    sensor.visible_height = int32_t(c.visible[3]);
    sensor.pixel_microns = c.pixel[0];
    return sensor;
}

bool is_camera_product(uint16_t product_id)
{
    const zeb_usb_product* p = zeb_find_usb_product(product_id);
    return p &&
           (p->family == zeb_product_family::camera2 || p->family == zeb_product_family::camera10);
}

std::unique_ptr<UsbModel> read_usb_camera(const Reading& device, const Shared& shared,
                                          const UsbIdentity& id)
{
    if (!is_camera_product(id.product_id))
        device.invalid("model", "a camera needs product_id 2, 10 or 0x100 to 0x10F");
    // The lookup cannot be null here, because invalid throws for non-camera ids.
    const bool product2 =
        zeb_find_usb_product(id.product_id)->family == zeb_product_family::camera2;
    CameraConfig c;
    c.name = id.name;
    c.product_id = id.product_id;
    c.release = id.release;
    const Reading cam = device.object("camera");
    c.hwrev = uint16_t(cam.number("hwrev", product2 ? 0x0101 : 0x0100, 0xFFFF));
    c.serno = uint16_t(cam.number("serno", 1, 0xFFFF));
    c.sensor = cam.text("sensor", "");
    c.model = cam.text("name", "");
    cam.values("array", c.array, 0xFFFF);
    cam.values("visible", c.visible, 0xFFFF);
    cam.values("pixel", c.pixel);
    c.capabilities = uint32_t(cam.number("capabilities", 0, 0xFFFFFFFF));
    c.info_length = uint16_t(cam.number("info_length", 25, 0xFFFF));
    // The default is also the maximum, so a description can lower largest_frame but never raise
    // it.
    c.largest_frame = cam.number("largest_frame", c.largest_frame, c.largest_frame);
    c.model_id = uint16_t(cam.number("model_id", 0, 0xFFFF));
    // Product-2 firmware that does not report its calibration has the fixed
    // one of its revision.
    if (product2 && c.release < ZEB_P2_CALIBRATION_FWREV && !cam.has("calibration"))
        zeb_p2_fixed_calibration(c.release, &c.slope, &c.intercept);
    // A missing calibration object reads as an empty object, so slope and intercept keep either
    // the fixed values set above or CameraConfig's defaults.
    const Reading cal = cam.object("calibration");
    c.slope = cal.real("slope", c.slope);
    c.intercept = cal.real("intercept", c.intercept);
    // Product-10 firmware 0x0101 and later reports modes of its own.
    const bool has_modes = !product2 && c.release >= 0x0101;
    // A given modes list must hold only texts, and it replaces the defaults outright.
    c.modes = cam.texts("modes",
                        has_modes ? std::vector<std::string>{"Normal", "Fast Readout", "Low Noise"}
                                  : std::vector<std::string>{"Default Mode"});
    c.readout = read_readout(cam.object("readout"), product2 ? 0xFFFF : c.release);
    c.cooler = read_cooler(cam.object("cooler"));

    // The sky's description is read now (so that its mistakes show at
    // once) and again whenever the camera learns its sensor.
    read_sky(cam, shared, sensor_geometry(c));
    // The lambda keeps its own copy of the camera JSON, its place and the shared clock and world,
    // so the sky can be rebuilt after this Reading is gone. Each call builds a fresh Reading at
    // the same place, so errors still name the same field.
    SkyMaker sky = [json = cam.value(), where = cam.where(), shared](const SensorGeometry& sensor) {
        return read_sky(Reading(json, where), shared, sensor);
    };
    // Product 2 gets the sky maker moved in, while product 10 gets a copy.
    return product2 ? make_camera2(c, shared, std::move(sky)) : make_camera10(c, shared, sky);
}

}  // namespace sim
