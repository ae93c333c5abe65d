#include "libzeb/core/library.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "libzeb/core/device_lists.h"
#include "libzeb/core/device_lock.h"
#include "libzeb/core/open_close.h"
#include "libzeb/core/usb_connection.h"
#include "platform/platform.h"

int32_t zeb_os_platform = 0;

namespace {
bool g_sockets_started = false;
}

int zeb_lib_attach()
{
    zeb_debug_reset_origin();
    g_sockets_started = false;
    if (zp::sockets_start())
        g_sockets_started = true;
    int id = zp::os_platform_id();
    if (id == 1 || id == 2)
        zeb_os_platform = id;
    return 0;
}

// Devices the caller left open are closed properly, not only freed: their
// device files and named mutexes would otherwise outlive the library, and
// their handles would name freed records.
int zeb_lib_detach()
{
    zeb_device_list_forget();
    zeb_close_all_devices();
    zeb_usb_forget_owed_replies();
    zeb_set_lock_wait_handler(nullptr, 0, nullptr);
    zeb_mem_free_all();
    if (g_sockets_started) {
        zp::sockets_stop();
        g_sockets_started = false;
    }
    return 0;
}
