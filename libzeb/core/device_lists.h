// Device names proposed for each domain, and the two listing interfaces.
#pragma once

#include "libzeb/include/libzeb.h"

constexpr int ZEB_MAX_LIST_ENTRIES = 16;

// Tries "<family><n>" for each comma-separated family and n = 0..15 with a
// full open; lists the ones that open as "name;model".
int zeb_list_by_name(const char* families, zeb_domain domain, char*** list);

// The whole of ZEBList, ZEBFreeList, ZEBCreateList, ZEBDeleteList,
// ZEBListFirst and ZEBListNext.
int zeb_list(zeb_domain domain, char*** list);
int zeb_free_list(char** list);
int zeb_create_list(zeb_domain domain);
int zeb_delete_list();
int zeb_list_first(zeb_domain* domain, char* file_name, int32_t file_length, char* model_name,
                   int32_t model_length);
int zeb_list_next(zeb_domain* domain, char* file_name, int32_t file_length, char* model_name,
                  int32_t model_length);

// The allocator's free-all released the device list: drop the stale nodes.
void zeb_device_list_forget();
