#include "libzeb/core/library.h"

#include <atomic>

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
// The attachments still standing.  Several users may share the library in
// one process (two plug-in objects in one host): each attaches and
// detaches, and only the detach that ends the last attachment releases
// the library, so that no user's devices are closed under it.
std::atomic<int> g_attached{0};
}  // namespace

int zeb_lib_attach()
{
    zeb_debug_reset_origin();
    g_sockets_started = false;
    if (zp::sockets_start())
        g_sockets_started = true;
    int id = zp::os_platform_id();
    if (id == 1 || id == 2)
        zeb_os_platform = id;
    ++g_attached;
    return 0;
}

// Devices the caller left open are closed properly, not only freed: their
// device files and named mutexes would otherwise outlive the library, and
// their handles would name freed records.
int zeb_lib_detach()
{
    int before = g_attached.load();
    while (before > 1 && !g_attached.compare_exchange_weak(before, before - 1)) {
    }
    if (before > 1) {
        // Another user is still attached: only this attachment's start of
        // the socket library is undone.
        if (g_sockets_started)
            zp::sockets_stop();
        return 0;
    }
    g_attached = 0;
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
