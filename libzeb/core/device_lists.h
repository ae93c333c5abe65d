// Device names proposed for each domain, and the two listing interfaces.
#pragma once

#include "../include/libzeb.h"

constexpr int ZEB_MAX_LIST_ENTRIES = 16;

// Tries "<family><n>" for each comma-separated family and n = 0..15 with a
// full open; lists the ones that open as "name;model".
int zeb_list_by_name(const char* families, zeb_domain domain, char*** list);

// The allocator's free-all released the device list: drop the stale nodes.
void zeb_device_list_forget();
