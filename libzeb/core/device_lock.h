// The device lock: the connection's named mutex, shared by every thread and
// process that connects to the same device name, re-entrant for its holder.
#pragma once

#include "libzeb/include/libzeb.h"
#include "libzeb/include/libzeb_ext.h"

#include <cstdint>

struct zeb_device;

// zeb_lock waits for the lock without limit, or as the process's lock-wait
// handler says (libzeb_ext.h): ZEB_EXT_ERR_BUSY when it gave up.
int zeb_lock(zeb_handle handle);
int zeb_unlock(zeb_handle handle);

// The process's lock-wait handler (ZEBSetLockWaitHandler); none removes it.
int zeb_set_lock_wait_handler(zeb_lock_wait_handler handler, int32_t interval_ms, void* context);

// A transport's exchange with the device of a record.
using zeb_device_exchange = int (*)(zeb_device* device, void* buffer, int32_t* write_count,
                                    int32_t* read_count);

// `exchange` under the device lock: when the lock cannot be taken, "Lock
// failed", nothing moved (both counts 0) and the lock's error; a release
// that fails is logged "Unlock failed".  The exchange's error first, then
// the release's.
int zeb_locked_io(zeb_handle handle, zeb_device_exchange exchange, void* buffer,
                  int32_t* write_count, int32_t* read_count);
