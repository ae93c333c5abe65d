// The device lock: the connection's named mutex, shared by every thread and
// process that connects to the same device name, re-entrant for its holder.
#pragma once

#include "libzeb/include/libzeb.h"

int zeb_lock(zeb_handle handle);
int zeb_unlock(zeb_handle handle);
