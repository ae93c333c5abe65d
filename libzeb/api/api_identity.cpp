// Exported calls that read the device record or the library itself, without
// reaching a driver.
#include "libzeb/base/text_copy.h"
#include "libzeb/base/version.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/device_text.h"

extern "C" int32_t ZEBAPI ZEBGetLibVersion(char* buffer, int32_t length)
{
    // A null buffer is accepted only with a length of 0 or less. The result is whatever
    // zeb_copy_text returns for the library banner.
    if (length > 0 && !buffer)
        return ZEB_ERR_INVALID;
    return zeb_copy_text(buffer, length, zeb_lib_banner);
}

extern "C" int32_t ZEBAPI ZEBGetModel(zeb_handle handle, char* buffer, int32_t length)
{
    // The member pointer picks which text in the record zeb_device_text copies. The serial-string
    // call below differs only in that pointer.
    return zeb_device_text("ZEBGetModel", handle, &zeb_device::model, buffer, length);
}

extern "C" int32_t ZEBAPI ZEBGetSerialString(zeb_handle handle, char* buffer, int32_t length)
{
    return zeb_device_text("ZEBGetSerialString", handle, &zeb_device::serial, buffer, length);
}

extern "C" int32_t ZEBAPI ZEBGetFWRevision(zeb_handle handle, int32_t* revision)
{
    zeb_device_use device("ZEBGetFWRevision", handle);
    // Both the handle and the out pointer must be valid. Otherwise nothing is written.
    if (!device || !revision)
        return ZEB_ERR_INVALID;
    *revision = device->fwrev;
    return 0;
}

extern "C" int32_t ZEBAPI ZEBGetHWRevision(zeb_handle handle, int32_t* revision)
{
    zeb_device_use device("ZEBGetHWRevision", handle);
    if (!device || !revision)
        return ZEB_ERR_INVALID;
    *revision = device->hwrev;
    return 0;
}

extern "C" int32_t ZEBAPI ZEBLockDevice(zeb_handle handle)
{
    zeb_device_use device("ZEBLockDevice", handle);
    // Locking goes through the record's own lock function, and a record without one gives
    // ZEB_ERR_INVALID.
    if (!device || !device->zeb_lock)
        return ZEB_ERR_INVALID;
    return device->zeb_lock(handle);
}

extern "C" int32_t ZEBAPI ZEBUnlockDevice(zeb_handle handle)
{
    zeb_device_use device("ZEBUnlockDevice", handle);
    // Unlocking works the same way through zeb_unlock.
    if (!device || !device->zeb_unlock)
        return ZEB_ERR_INVALID;
    return device->zeb_unlock(handle);
}

extern "C" int32_t ZEBAPI ZEBGrabFrame(zeb_handle, void*, int32_t, int32_t*)
{
    return ZEB_ERR_INVALID;
}
