/*
 * Manages the 32 device slots. Each slot moves from empty to opening (devalloc), to open
 * (zeb_device_publish), to closing (zeb_device_begin_close), and back to empty (devfree). Slot
 * states and pin counts change only under the table mutex. zeb_device_use pins an open record by
 * raising its user count, and a close waits on the condition until that count falls to zero before
 * anything is released.
 */
#include "libzeb/core/device_table.h"

#include "libzeb/base/debug_log.h"
#include "libzeb/base/memory.h"
#include "platform/platform.h"

zeb_device* zeb_devices[ZEB_MAX_DEVICES];

namespace {

// Only open slots can be pinned; opening and closing slots look empty to calls.
enum class state { empty, opening, open, closing };

struct Slot {
    state now = state::empty;
    unsigned users = 0;  // calls holding the record (open and closing only)
};

// Slot states change under the mutex; `released` wakes a close waiting for
// the calls on its record to return.
struct Table {
    zp::Mutex mutex;
    zp::Condition released;
    Slot slots[ZEB_MAX_DEVICES];
};

Table& table()
{
    // Never destroyed: the library may be called from other objects' destructors
    // at exit, after function-local statics would be gone.
    static Table& t = *new Table;
    return t;
}

bool in_range(const char* function, zeb_handle handle)
{
    // The unsigned cast turns a negative handle into a huge value, so -1 fails this check as well.
    if (uint32_t(handle) < ZEB_MAX_DEVICES)
        return true;
    zeb_debug(ZEB_LOG_WARN, "[%s] Attempt to use a device out of range (%d)", function, handle);
    return false;
}

void warn_null(const char* function, zeb_handle handle)
{
    zeb_debug(ZEB_LOG_WARN, "[%s] Attempt to use a NULL device (%d)", function, handle);
}

}  // namespace

zeb_device* zeb_device_checked(const char* function, zeb_handle handle)
{
    if (!in_range(function, handle))
        return nullptr;
    zeb_device* device = zeb_devices[handle];
    if (!device)
        warn_null(function, handle);
    return device;
}

zeb_device_use::zeb_device_use(const char* function, zeb_handle handle)
    : handle_(handle), device_(nullptr)
{
    if (!in_range(function, handle))
        return;
    {
        Table& t = table();
        zp::MutexLock lock(t.mutex);
        Slot& slot = t.slots[handle];
        // A slot that is opening or closing leaves device_ null, so the call sees it as empty.
        if (slot.now == state::open) {
            ++slot.users;
            device_ = zeb_devices[handle];
        }
    }
    if (!device_)
        warn_null(function, handle);
}

zeb_device_use::~zeb_device_use()
{
    if (!device_)
        return;
    Table& t = table();
    zp::MutexLock lock(t.mutex);
    // The last pin to leave wakes a close that is waiting in zeb_device_begin_close.
    if (--t.slots[handle_].users == 0)
        t.released.notify_all();
}

int devalloc(zeb_handle* handle)
{
    if (!handle)
        return ZEB_ERR_INVALID;
    Table& t = table();
    zeb_handle slot = 0;
    {
        zp::MutexLock lock(t.mutex);
        // The lowest empty slot is taken; slots that are opening or closing are not reused.
        while (slot < ZEB_MAX_DEVICES && t.slots[slot].now != state::empty)
            ++slot;
        if (slot == ZEB_MAX_DEVICES)
            return ZEB_ERR_NO_DEVICE;
        // The slot is reserved before the unlocked allocation, so two concurrent opens cannot pick
        // the same slot.
        t.slots[slot].now = state::opening;
    }
    auto* record = static_cast<zeb_device*>(zeb_mem_calloc(1, sizeof(zeb_device)));
    // The lock is taken again either to store the record or to undo the reservation.
    zp::MutexLock lock(t.mutex);
    if (!record) {
        t.slots[slot].now = state::empty;
        return ZEB_ERR_NO_MEMORY;
    }
    zeb_devices[slot] = record;
    *handle = slot;
    return 0;
}

void zeb_device_publish(zeb_handle handle)
{
    Table& t = table();
    zp::MutexLock lock(t.mutex);
    t.slots[handle].now = state::open;
}

int zeb_device_begin_close(zeb_handle handle)
{
    if (!in_range("zeb_close", handle))
        return ZEB_ERR_INVALID;
    Table& t = table();
    bool open = false, without_close = false;
    {
        zp::MutexLock lock(t.mutex);
        Slot& slot = t.slots[handle];
        open = slot.now == state::open;
        // A record without a driver close leaves its slot open and unchanged.
        without_close = open && !zeb_devices[handle]->zeb_close;
        if (open && !without_close) {
            // The slot is marked closing before waiting, so no new pins succeed while existing
            // ones drain.
            slot.now = state::closing;
            // The count is checked again after every wake, so a close only proceeds once it is
            // really zero.
            while (slot.users > 0)
                t.released.wait(t.mutex, zp::wait_forever);
        }
    }
    if (!open) {
        warn_null("zeb_close", handle);
        return ZEB_ERR_INVALID;
    }
    if (without_close) {
        zeb_debug(ZEB_LOG_WARN, "Attempt to use a NULL function (DEVICE->zeb_close)");
        return ZEB_ERR_INVALID;
    }
    return 0;
}

int devfree(zeb_handle handle)
{
    zeb_device* device = zeb_device_checked("devfree", handle);
    if (!device)
        return ZEB_ERR_INVALID;
    // Anything the driver or transport left behind is released here, with a warning for each.
    if (device->io_data) {
        zeb_debug(ZEB_LOG_WARN, "close didn't free io_data (not NULL)");
        zeb_mem_release(device->io_data);
    }
    if (device->device_data) {
        zeb_debug(ZEB_LOG_WARN, "close didn't free device_data (not NULL)");
        zeb_mem_release(device->device_data);
    }
    if (device->sys_data) {
        zeb_debug(ZEB_LOG_WARN, "close didn't free sys_data (not NULL)");
        zeb_mem_release(device->sys_data);
    }
    zeb_mem_release(device->name);
    zeb_mem_free(device);
    Table& t = table();
    zp::MutexLock lock(t.mutex);
    // The pointer is cleared and the slot reset only after the record is freed, returning the slot
    // to empty with no users.
    zeb_devices[handle] = nullptr;
    t.slots[handle] = Slot{};
    return 0;
}
