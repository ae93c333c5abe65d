#include "drivers.h"

#include "../camera/camera_driver.h"
#include "memory.h"

namespace {

const zeb_driver raw_driver = {zeb_raw_open, zeb_raw_close, zeb_raw_command};
const zeb_driver camera_driver = {zeb_camera_open, zeb_camera_close, zeb_camera_command};

struct Entry {
    int32_t type;
    const zeb_driver* builtin;
    const zeb_driver* replaced;
};

// Types without a built-in driver cannot be connected (yet).
Entry table[] = {
    {ZEB_TYPE_CAMERA, &camera_driver, nullptr},
    {ZEB_TYPE_FILTERWHEEL, nullptr, nullptr},
    {ZEB_TYPE_FOCUSER, nullptr, nullptr},
    {ZEB_TYPE_RAW, &raw_driver, nullptr},
};

Entry* entry(int32_t type)
{
    for (Entry& e : table)
        if (e.type == type)
            return &e;
    return nullptr;
}

}  // namespace

const zeb_driver* zeb_driver_for_type(int32_t device_type)
{
    Entry* e = entry(device_type);
    if (!e)
        return nullptr;
    return e->replaced ? e->replaced : e->builtin;
}

void zeb_set_driver_for_type(int32_t device_type, const zeb_driver* driver)
{
    if (Entry* e = entry(device_type))
        e->replaced = driver;
}

int zeb_raw_open(zeb_handle) { return 0; }

int zeb_raw_close(zeb_handle handle)
{
    zeb_device* device = zeb_dev(handle);
    zeb_mem_release(device->model);
    zeb_mem_release(device->devnam);
    zeb_mem_release(device->device_data);
    return 0;
}

int zeb_raw_command(zeb_handle, int, int, ...) { return ZEB_ERR_INVALID; }
