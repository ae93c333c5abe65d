/*
 * Maps device types to driver tables, with an optional replacement per type that takes precedence
 * while it is set.
 */
#include "libzeb/core/drivers.h"

namespace {

struct Entry {
    int32_t type;
    const zeb_driver* builtin;
    const zeb_driver* replaced;
};

Entry table[] = {
    {ZEB_TYPE_CAMERA, &zeb_camera_driver, nullptr},
    {ZEB_TYPE_FILTERWHEEL, &zeb_filter_wheel_driver, nullptr},
    {ZEB_TYPE_FOCUSER, &zeb_focuser_driver, nullptr},
    {ZEB_TYPE_RAW, &zeb_raw_driver, nullptr},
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
    // A replacement wins; setting none brings back the built-in driver.
    return e->replaced ? e->replaced : e->builtin;
}

void zeb_set_driver_for_type(int32_t device_type, const zeb_driver* driver)
{
    // A type missing from the table is silently ignored.
    if (Entry* e = entry(device_type))
        e->replaced = driver;
}
