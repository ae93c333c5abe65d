#include "libzeb/transport/serial_exchange.h"

#include "libzeb/base/debug_log.h"

int zeb_serial_exchange(zeb_device* device, void* buffer, int32_t* write_count, int32_t* read_count)
{
    const int32_t to_write = *write_count;
    const int32_t to_read = *read_count;
    const zp::device_handle line = device->io_data->handle;
    const auto* bytes = static_cast<const uint8_t*>(buffer);

    const zp::serial_timeouts timeouts = {
        ZEB_SERIAL_BYTE_GAP_MS, ZEB_SERIAL_MS_PER_BYTE,
        uint32_t(device->io_timeout < 0 ? 0 : device->io_timeout)};
    if (!zp::set_serial_timeouts(line, timeouts))
        zeb_debug(ZEB_LOG_WARN, "Error setting communications timeouts, %d", int(zp::last_error()));

    if (to_write > 0) {
        // A reply that came after its read had given up still waits in the
        // port: left there, it would be taken for the answer to this request,
        // and the line would stay one reply behind.
        if (!zp::drop_serial_input(line))
            zeb_debug(ZEB_LOG_WARN, "Error dropping stale input, %d", int(zp::last_error()));
        zeb_debug(ZEB_LOG_INFO, "SER IOW: %02x [%02x %02x]", unsigned(to_write), bytes[0],
                  bytes[1]);
        uint32_t put = 0;
        const bool ok = zp::write_device(line, buffer, uint32_t(to_write), &put);
        *write_count = int32_t(put);
        if (!ok || int32_t(put) != to_write) {
            zeb_debug(ZEB_LOG_WARN, "write failed, only %d of %d bytes written", int(put),
                      to_write);
            *read_count = 0;  // the reply was never asked for
            return ZEB_ERR_IO;
        }
    }
    if (to_read > 0) {
        uint32_t got = 0;
        const bool ok = zp::read_device(line, buffer, uint32_t(to_read), &got);
        *read_count = int32_t(got);
        if (!ok) {
            zeb_debug(ZEB_LOG_WARN, "read failed.");
            return ZEB_ERR_IO;
        }
        zeb_debug(ZEB_LOG_INFO, "SER IOR: %02x [%02x %02x]", unsigned(got), bytes[0], bytes[1]);
        if (int32_t(got) != to_read) {
            zeb_debug(ZEB_LOG_WARN, "read failed, only %d of %d bytes read", int(got), to_read);
            return ZEB_ERR_IO;
        }
    }
    return 0;
}
