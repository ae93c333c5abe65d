// The extensions of libzeb_ext.h: what the 66 functions cannot tell.  Like
// the identity queries, they read the device record and never reach the
// device; and the process's lock-wait handler.
#include <cstddef>
#include <cstring>

#include "libzeb/base/errors.h"
#include "libzeb/base/text_copy.h"
#include "libzeb/camera/camera_driver.h"
#include "libzeb/core/device_lock.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/device_text.h"
#include "libzeb/include/libzeb_ext.h"

namespace {

// The record's first version, which every caller knows; later versions
// append fields.
constexpr uint32_t first_info_size = offsetof(zeb_device_info, path) + ZEB_EXT_PATH_SIZE;
static_assert(first_info_size == 280 && sizeof(zeb_device_info) == first_info_size,
              "zeb_device_info has one layout everywhere");

}  // namespace

extern "C" int32_t ZEBAPI ZEBGetExtensionVersion(int32_t* version)
{
    if (!version)
        return ZEB_ERR_INVALID;
    *version = ZEB_EXT_VERSION;
    return 0;
}

extern "C" int32_t ZEBAPI ZEBGetErrorText(int32_t error, char* buffer, int32_t length)
{
    if (length > 0 && !buffer)
        return ZEB_ERR_INVALID;
    return zeb_copy_text(buffer, length, zeb_error_text(error));
}

extern "C" int32_t ZEBAPI ZEBGetCapabilities(zeb_handle handle, uint32_t* capabilities)
{
    zeb_device_use device("ZEBGetCapabilities", handle);
    if (!device || !capabilities)
        return ZEB_ERR_INVALID;
    // Only the camera driver keeps a capability word.
    if (device->zeb_command != zeb_camera_command || !device->device_data)
        return ZEB_ERR_INVALID;
    *capabilities = zeb_camera_data(handle)->capabilities;
    return 0;
}

extern "C" int32_t ZEBAPI ZEBGetSensorName(zeb_handle handle, char* buffer, int32_t length)
{
    return zeb_device_text("ZEBGetSensorName", handle, &zeb_device::devnam, buffer, length);
}

extern "C" int32_t ZEBAPI ZEBGetDeviceInfo(zeb_handle handle, zeb_device_info* info)
{
    zeb_device_use device("ZEBGetDeviceInfo", handle);
    if (!device || !info || info->size < first_info_size)
        return ZEB_ERR_INVALID;
    zeb_device_info out = {};
    out.size = sizeof out;
    out.interface_type = uint32_t(device->interface_type);
    out.device_type = uint32_t(device->device_type);
    // A parallel-port camera keeps its sensor's model id there: no product id.
    out.product_id = uint32_t(device->interface_type) == ZEB_IFACE_PARALLEL ? 0 : device->devid;
    out.serial_number = device->serno;
    const int result = zeb_copy_text(out.path, sizeof out.path, device->name);
    // A caller built with a later header may hand a larger record: only what
    // this version knows is filled.  (An earlier, smaller one was refused above.)
    std::memcpy(info, &out, sizeof out);
    return result;
}

extern "C" int32_t ZEBAPI ZEBSetLockWaitHandler(zeb_lock_wait_handler handler, int32_t interval_ms,
                                                void* context)
{
    return zeb_set_lock_wait_handler(handler, interval_ms, context);
}
