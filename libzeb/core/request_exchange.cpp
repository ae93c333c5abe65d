#include "libzeb/core/request_exchange.h"

#include <cstring>

#include "libzeb/base/debug_log.h"
#include "libzeb/base/errors.h"
#include "libzeb/core/device_table.h"

zeb_request zeb_make_request(uint16_t word)
{
    zeb_request request;
    std::memset(request.bytes, 0, sizeof request.bytes);
    zeb_put_be16(request.bytes, word);
    return request;
}

int zeb_exchange_in(zeb_handle handle, uint8_t* buffer, int32_t write_count, int32_t read_count,
                    int32_t* replied)
{
    const int32_t asked = read_count < 0 ? 0 : read_count;
    const int32_t size = write_count > asked ? write_count : asked;
    int error = zeb_dev(handle)->zeb_io(handle, buffer, &write_count, &read_count);
    if (error)
        zeb_debug(ZEB_LOG_WARN, "Communication error: %d [%s]", error, zeb_strerror(error));
    // A short reply leaves zeros after it, never the request's bytes.
    const int32_t got = read_count < 0 ? 0 : read_count > size ? size : read_count;
    std::memset(buffer + got, 0, size_t(size - got));
    if (replied)
        *replied = got;
    return error;
}

int zeb_exchange(zeb_handle handle, zeb_request& request, int32_t write_count, int32_t read_count,
                 int32_t* replied)
{
    int32_t got = 0;
    int error = zeb_exchange_in(handle, request.bytes, write_count, read_count, &got);
    // Nothing of the request stays behind the reply.
    if (got < ZEB_REQUEST_SIZE)
        std::memset(request.bytes + got, 0, size_t(ZEB_REQUEST_SIZE - got));
    if (replied)
        *replied = got;
    return error;
}
