// The device table: one zeb_device record per open handle, in 32 slots.
//
// Threads: the table is guarded, the records are not.  Exported calls reach a
// record only through a zeb_device_use, which pins it: a handle that another
// thread is opening or closing reads as an empty slot, and a close waits until
// every call that pinned the record has returned before it releases anything.
// The thread that opens or closes a handle owns its record meanwhile and may
// reach it directly (zeb_dev, zeb_device_checked).
#pragma once

#include "libzeb/include/libzeb.h"
#include "libzeb/transport/device_record.h"

extern zeb_device* zeb_devices[ZEB_MAX_DEVICES];

// The record of a handle, for the thread that owns it or has pinned it, or
// none after logging the out-of-range or NULL-device warning under the
// caller's name.
zeb_device* zeb_device_checked(const char* function, zeb_handle handle);

// An exported call's hold on an open handle's record, for as long as it
// lives.  Without a record (bad handle, empty slot, or a slot being opened or
// closed) it logs the warning under the caller's name and is false.
class zeb_device_use {
public:
    zeb_device_use(const char* function, zeb_handle handle);
    ~zeb_device_use();
    zeb_device_use(const zeb_device_use&) = delete;
    zeb_device_use& operator=(const zeb_device_use&) = delete;
    explicit operator bool() const { return device_ != nullptr; }
    zeb_device* operator->() const { return device_; }

private:
    zeb_handle handle_;
    zeb_device* device_;
};

// Takes the lowest free slot for an open in progress: its record exists but
// calls see an empty slot until zeb_device_publish.
int devalloc(zeb_handle* handle);
// The open succeeded: calls may use the handle from now on.
void zeb_device_publish(zeb_handle handle);
// For the close: once no call uses the record any more (waiting for those
// that do), the slot is the caller's to release; calls see it empty from the
// moment this starts.  0; or -22 with the warning when the slot is not open,
// or when its record has no driver close ("Attempt to use a NULL function
// (DEVICE->zeb_close)"), which then stays open.
int zeb_device_begin_close(zeb_handle handle);
// Releases the record (and what its driver and transport left) and empties
// the slot.
int devfree(zeb_handle handle);

// The record behind a handle its caller owns or has pinned.
inline zeb_device* zeb_dev(zeb_handle handle) { return zeb_devices[handle]; }
