// The exported text queries on an open handle: one of the record's texts
// into the caller's buffer.
#pragma once

#include <cstdint>

#include "libzeb/transport/device_record.h"

// `text` is the record's member (model, serial, devnam).  -22 for no buffer
// or an unusable handle (with the handle warning under `function`); else as
// zeb_copy_text: an absent text gives an empty one, -122 when it does not fit.
int zeb_device_text(const char* function, zeb_handle handle, char* zeb_device::*text, char* buffer,
                    int32_t length);
