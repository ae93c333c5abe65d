// The raw driver: a connection with no device protocol, for callers that
// move their own data (ZEBUsbBulkIO).
#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"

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

const zeb_driver zeb_raw_driver = {zeb_raw_open, zeb_raw_close, zeb_raw_command, nullptr};
