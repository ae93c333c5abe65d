// Reading a simulated parallel-port camera: its "camera" object and its
// "faults" (docs/simulator.md).
#include "libzeb/contract/sensors.h"
#include "sim/description/fault_reading.h"
#include "sim/description/faults.h"
#include "sim/devices/parallel_camera.h"

namespace sim {

// Reads one entry of a parallel camera's faults. "on" picks reply or row; a missing "on" reads as
// "" and fails with the same message. read_fault_window reads the timing, and exactly one of
// deliver or word gives the effect.
ParallelFault read_parallel_fault(const Reading& f)
{
    ParallelFault fault;
    const std::string on = f.text("on", "");
    if (on == "reply")
        fault.on = ParallelFault::On::reply;
    else if (on == "row")
        fault.on = ParallelFault::On::row;
    else
        f.invalid("on", "expected reply or row");
    // A request narrows a reply fault to one request word. A row fault has no request word, so
    // giving one there is an error.
    if (f.has("request")) {
        if (fault.on == ParallelFault::On::row)
            f.invalid("request", "rows are chosen by on: row alone");
        fault.one_request = true;
        fault.request = uint16_t(f.number("request", 0, 0xFFFF));
    }
    read_fault_window(f, fault);
    // True when both or neither are given. For example, deliver alone makes this false == true, so
    // it passes.
    if (f.has("deliver") == f.has("word"))
        f.invalid("give exactly one of deliver or word");
    if (f.has("deliver")) {
        fault.kind = ParallelFault::Kind::deliver;
        fault.deliver = uint32_t(f.number("deliver", 0, 0xFFFFFFFF));
    } else {
        fault.kind = ParallelFault::Kind::word;
        fault.word = uint16_t(f.number("word", 0, 0xFFFF));
    }
    return fault;
}

// Reads the camera's identity from the "camera" object, the faults from the device itself, and the
// sky last, because the sky needs the sensor geometry.
std::unique_ptr<ParallelModel> read_parallel_camera(const Reading& device, const Shared& shared)
{
    ParallelCameraConfig c;
    c.port = device.text("name", "");
    const Reading cam = device.object("camera");
    // Each register is checked against its width before the cast, so no cast truncates. A missing
    // field takes 1, 2, 1 and 1 for model_id, hwrev, fwrev and serno.
    c.model_id = uint8_t(cam.number("model_id", 1, 0xFF));
    c.hwrev = uint8_t(cam.number("hwrev", 2, 0xFF));
    c.fwrev = uint8_t(cam.number("fwrev", 1, 0xFF));
    c.serno = uint16_t(cam.number("serno", 1, 0xFFFF));
    c.io_inputs = uint8_t(cam.number("io_inputs", 0, 0xF));
    // A missing ambient keeps the default that ParallelCameraConfig already holds.
    c.ambient = cam.real("ambient", c.ambient);
    c.faults = read_faults(device, read_parallel_fault);

    // When the library does not know model_id, the geometry stays default-constructed and the sky
    // is made from those defaults. The visible size is lower-right minus upper-left. For example,
    // ul_x 10 and lr_x 110 give a width of 100. The array size is the lower-right corner alone.
    SensorGeometry geometry;
    if (const zeb_ccd_model* sensor = zeb_find_ccd_model(c.model_id)) {
        geometry.array_width = sensor->array_area.lr_x;
        geometry.array_height = sensor->array_area.lr_y;
        geometry.visible_left = sensor->visible_area.ul_x;
        geometry.visible_top = sensor->visible_area.ul_y;
        geometry.visible_width = sensor->visible_area.lr_x - sensor->visible_area.ul_x;
        geometry.visible_height = sensor->visible_area.lr_y - sensor->visible_area.ul_y;
        geometry.pixel_microns = sensor->pixel_width;
    }
    return make_parallel_camera(c, shared, read_sky(cam, shared, geometry));
}

}  // namespace sim
