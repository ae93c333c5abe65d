// Reading a simulated USB camera's "camera" object (docs/simulator.md).
#include "libzeb/contract/products.h"
#include "sim/camera_models.h"
#include "sim/kinds.h"

namespace sim {

// True only when the product table has an entry for the id and its family is one of the two camera
// families; an id the table lacks gives false.
bool is_camera_product(uint16_t product_id)
{
    const zeb_usb_product* p = zeb_find_usb_product(product_id);
    return p && (p->family == zeb_product_family::camera2 ||
                 p->family == zeb_product_family::camera10);
}

// Fields missing from the "camera" object keep the defaults given here or in CameraConfig, and the
// finished configuration goes to the model of its family.
std::unique_ptr<UsbModel> read_usb_camera(const Reading& device, const Shared&,
                                          const UsbIdentity& id)
{
    if (!is_camera_product(id.product_id))
        device.invalid("model", "a camera needs product_id 2, 10 or 0x100 to 0x10F");
    CameraConfig c;
    c.product_id = id.product_id;
    c.release = id.release;
    const Reading cam = device.object("camera");
    // Product 2 defaults to hardware revision 0x0101; every other camera product defaults to
    // 0x0100.
    c.hwrev = uint16_t(cam.number("hwrev", id.product_id == 2 ? 0x0101 : 0x0100, 0xFFFF));
    c.serno = uint16_t(cam.number("serno", 1, 0xFFFF));
    c.sensor = cam.text("sensor", "");
    c.name = cam.text("name", "");
    cam.values("array", c.array, 0xFFFF);
    cam.values("visible", c.visible, 0xFFFF);
    cam.values("pixel", c.pixel);
    c.capabilities = uint32_t(cam.number("capabilities", 0, 0xFFFFFFFF));
    c.info_length = uint16_t(cam.number("info_length", 25, 0xFFFF));
    c.model_id = uint16_t(cam.number("model_id", 0, 0xFFFF));
    const Reading cal = cam.object("calibration");
    c.slope = cal.real("slope", c.slope);
    c.intercept = cal.real("intercept", c.intercept);
    // The lookup here cannot come back null, because invalid has already thrown for any non-camera
    // id.
    return zeb_find_usb_product(id.product_id)->family == zeb_product_family::camera2
               ? make_camera2(c)
               : make_camera10(c);
}

}  // namespace sim
