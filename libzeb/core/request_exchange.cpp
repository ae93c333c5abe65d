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

namespace {

// `counted`: the caller takes the number of bytes that came, and judges a
// short reply itself.
int exchange(zeb_handle handle, uint8_t* buffer, int32_t write_count, int32_t read_count,
             int32_t* replied, bool counted)
{
    const int32_t asked = read_count < 0 ? 0 : read_count;
    const int32_t size = write_count > asked ? write_count : asked;
    int error = zeb_dev(handle)->zeb_io(handle, buffer, &write_count, &read_count);
    const int32_t got = read_count < 0 ? 0 : read_count > size ? size : read_count;
    // A transport may accept a reply that came short (a USB transfer whose
    // status says nothing went wrong).  Unless the caller counts what came,
    // the missing bytes would be read as zeros of a whole reply: it failed.
    if (!error && got < asked && !counted) {
        zeb_debug(ZEB_LOG_WARN, "Only %d of %d reply bytes arrived.", got, asked);
        error = ZEB_ERR_IO;
    }
    if (error)
        zeb_debug(ZEB_LOG_WARN, "Communication error: %d [%s]", error, zeb_strerror(error));
    // A short reply leaves zeros after it, never the request's bytes.
    std::memset(buffer + got, 0, size_t(size - got));
    *replied = got;
    return error;
}

}  // namespace

int zeb_exchange_in(zeb_handle handle, uint8_t* buffer, int32_t write_count, int32_t read_count,
                    int32_t* replied)
{
    int32_t got = 0;
    const int error = exchange(handle, buffer, write_count, read_count, &got, replied != nullptr);
    if (replied)
        *replied = got;
    return error;
}

int zeb_exchange(zeb_handle handle, zeb_request& request, int32_t write_count, int32_t read_count,
                 int32_t* replied)
{
    int32_t got = 0;
    const int error =
        exchange(handle, request.bytes, write_count, read_count, &got, replied != nullptr);
    // Nothing of the request stays behind the reply.
    if (got < ZEB_REQUEST_SIZE)
        std::memset(request.bytes + got, 0, size_t(ZEB_REQUEST_SIZE - got));
    if (replied)
        *replied = got;
    return error;
}
