/*
 * Builds a zeroed request that carries a big-endian command word, and runs one exchange through
 * the device's zeb_io. After the call, zeb_io's read count is treated as the reply length, and the
 * rest of the request past it is zero-filled.
 */
#include "libzeb/camera/camera_exchange.h"

#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/core/device_table.h"
#include "libzeb/base/errors.h"

zeb_request zeb_camera_request(uint16_t word)
{
    zeb_request request;
    std::memset(request.bytes, 0, sizeof request.bytes);
    zeb_put_be16(request.bytes, word);
    return request;
}

int zeb_camera_exchange(zeb_handle handle, zeb_request& request, int32_t write_count,
                        int32_t read_count, int32_t* replied)
{
    int error = zeb_dev(handle)->zeb_io(handle, request.bytes, &write_count, &read_count);
    if (error)
        zeb_debug(ZEB_LOG_WARN, "Communication error: %d [%s]", error, zeb_strerror(error));
    // The reply length is clamped to 0..ZEB_REQUEST_SIZE, so a negative or oversized count cannot
    // move the memset outside the request.
    const int32_t got = read_count < 0 ? 0 : read_count > ZEB_REQUEST_SIZE ? ZEB_REQUEST_SIZE : read_count;
    std::memset(request.bytes + got, 0, size_t(ZEB_REQUEST_SIZE - got));
    if (replied)
        *replied = got;
    return error;
}
