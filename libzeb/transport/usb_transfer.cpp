/*
 * Moves bulk data through the kernel driver's device control requests and pairs an OUT write with
 * an IN read to form one command exchange. zeb_usb_transfer loops over requests until the count is
 * reached, the driver fails, the status says stop or the retry budget runs out, logging a hex dump
 * and the elapsed time. zeb_usb_command_exchange looks up the product's endpoints from devid, runs
 * the write and then the read on one buffer, and uses drain with the reply_owed flag in io_data to
 * discard late reply bytes right after a bad reply and again before the next request.
 */
#include "libzeb/transport/usb_transfer.h"

#include <cstdio>

#include "libzeb/base/debug_log.h"
#include "libzeb/contract/kernel_driver.h"
#include "libzeb/contract/products.h"
#include "platform/platform.h"

namespace {

// "IOW ep:02 len:0003 : 01 02 03 " with at most `shown` bytes.
void log_dump(const char* word, int32_t endpoint, int32_t length, const void* buffer, int shown)
{
    // Checked first so the line is never formatted when no debug output is wanted.
    if (!zeb_debug_wanted())
        return;
    char line[100];
    int at = std::snprintf(line, sizeof line, "%s ep:%02x len:%04x : ", word, unsigned(endpoint),
                           unsigned(length));
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int count = length < shown ? length : shown;
    // snprintf returns the length it would have written, so once the line is full, at reaches
    // sizeof line and the loop stops; later bytes are left out of the dump.
    for (int i = 0; i < count && at < int(sizeof line); ++i)
        at += std::snprintf(line + at, sizeof line - size_t(at), "%02x ", bytes[i]);
    zeb_debug(ZEB_LOG_INFO, "%s", line);
}

}  // namespace

int zeb_usb_transfer(zeb_device* device, int32_t endpoint, void* buffer, int32_t* length)
{
    const int32_t wanted = *length;
    // Bit 7 of the endpoint address marks an IN endpoint, as in USB endpoint addresses: 0x81 reads
    // and 0x02 writes.
    const bool in = (endpoint & 0x80) != 0;
    int32_t moved = 0;
    int queries_left = ZEB_USB_RETRY_BUDGET;
    bool done = false;
    bool last_ok = false;
    const zeb_usb_request request =
        zeb_make_usb_request(uint16_t(endpoint), ZEB_USB_REQUEST_TIMEOUT_MS);

    if (!in)
        log_dump("IOW", endpoint, wanted, buffer, 24);

    const int64_t start = zp::perf_counter();
    bool requested = false;
    while (moved < wanted && !done && queries_left > 0) {
        uint32_t got = 0;
        requested = true;
        // Each request asks only for what is still missing and lands at buffer + moved, so partial
        // transfers add up: wanting 64 and getting 40 asks for 24 next.
        last_ok = zp::device_control(
            device->io_data->handle, in ? ZEB_USB_IOCTL_BULK_READ : ZEB_USB_IOCTL_BULK_WRITE,
            &request, sizeof request, static_cast<uint8_t*>(buffer) + moved,
            uint32_t(wanted - moved), &got);
        moved += int32_t(got);
        if (!last_ok) {
            zeb_debug(ZEB_LOG_FAIL, "    Transfer failed, error: %d", int(zp::last_error()));
            done = true;
        } else if (moved < wanted) {
            uint32_t status = 0, returned = 0;
            zp::device_control(device->io_data->handle, ZEB_USB_IOCTL_GET_URB_STATUS, nullptr, 0,
                               &status, sizeof status, &returned);
            zeb_debug(ZEB_LOG_WARN, "URB status:0x%08x ep:%02x t:%d l:%d  ", unsigned(status),
                      unsigned(endpoint), moved, wanted);
            // Only a short but successful request spends the budget; after five status queries the
            // loop stops and the result is -5, even though the last request succeeded.
            --queries_left;
            switch (status) {
            // Status 0 on a short transfer ends it as a success with the short count, leaving the
            // caller to compare lengths.
            case 0:
                done = true;
                break;
            case ZEB_USBD_STATUS_XACT_ERROR:
                zeb_debug(ZEB_LOG_WARN, "    USBD_STATUS_XACT_ERROR, retrying...");
                zp::debugger_output("\n");
                zp::sleep_ms(ZEB_USB_RETRY_PAUSE_MS);
                break;
            case ZEB_USBD_STATUS_BABBLE_DETECTED:
                zeb_debug(ZEB_LOG_WARN, "    USBD_STATUS_BABBLE_DETECTED, retrying...");
                zp::debugger_output("\n");
                zp::sleep_ms(ZEB_USB_RETRY_PAUSE_MS);
                break;
            default:
                zeb_debug(ZEB_LOG_WARN, "    aborting transfer...");
                done = true;
                break;
            }
        }
        if (moved != wanted)
            zeb_debug(ZEB_LOG_WARN,
                      "    I/O operation lengths differ, %04x (desired) != %04x (actual)",
                      unsigned(wanted), unsigned(got));
    }
    const int64_t end = zp::perf_counter();

    // What was read; a transfer of nothing makes no request and has nothing
    // to show.
    if (in && requested)
        log_dump("IOR", endpoint, wanted, buffer, 16);
    zeb_debug(ZEB_LOG_INFO, "   ret:%02x len:%04x dtime:%09.6f", last_ok ? 1u : 0u, unsigned(moved),
              double(end - start) / double(zp::perf_frequency()));
    *length = moved;
    return (last_ok && queries_left > 0) ? 0 : ZEB_ERR_IO;
}

namespace {

// Reads what the device has on the endpoint until a read brings nothing;
// at most a few replies' worth.
void drain(zeb_device* device, int32_t endpoint)
{
    // Bounded so a device that keeps sending cannot hold the exchange forever: at most 32 reads of
    // 4096 bytes.
    constexpr int most_reads = 32;
    uint8_t scratch[4096];
    const zeb_usb_request request =
        zeb_make_usb_request(uint16_t(endpoint), ZEB_USB_DRAIN_TIMEOUT_MS);
    int32_t dropped = 0;
    for (int i = 0; i < most_reads; ++i) {
        uint32_t got = 0;
        if (!zp::device_control(device->io_data->handle, ZEB_USB_IOCTL_BULK_READ, &request,
                                sizeof request, scratch, sizeof scratch, &got) ||
            got == 0)
            break;
        dropped += int32_t(got);
    }
    if (dropped)
        zeb_debug(ZEB_LOG_WARN, "Dropped %d bytes of a late reply.", dropped);
}

}  // namespace

int zeb_usb_command_exchange(zeb_device* device, void* buffer, int32_t* write_count,
                             int32_t* read_count)
{
    const zeb_usb_product* product = zeb_find_usb_product(uint32_t(device->devid));
    if (!product || !product->out_endpoint) {
        zeb_debug(ZEB_LOG_FAIL, "Unknown device type.");
        return ZEB_ERR_INVALID;
    }
    // A reply left unread by an earlier exchange is discarded only when a new request is about to
    // go out, so a read-only call still receives what is pending.
    if (device->io_data->reply_owed && *write_count > 0) {
        drain(device, product->in_endpoint);
        device->io_data->reply_owed = 0;
    }
    const int32_t reply_asked = *read_count;
    int result = 0;
    if (*write_count > 0) {
        const int32_t asked = *write_count;
        result = zeb_usb_transfer(device, product->out_endpoint, buffer, write_count);
        if (result)
            zeb_debug(ZEB_LOG_WARN, "Bulkwrite failed, only %d of %d bytes written", *write_count,
                      asked);
    }
    if (result) {
        *read_count = 0;  // the reply was never asked for
    } else if (*read_count > 0) {
        const int32_t asked = *read_count;
        result = zeb_usb_transfer(device, product->in_endpoint, buffer, read_count);
        if (result)
            zeb_debug(ZEB_LOG_WARN, "Bulkread failed, only %d of %d bytes read", *read_count,
                      asked);
    }
    // What the device sends of a reply that failed or came short is read
    // away now, and once more before the next request: it must not answer
    // another request, of this handle or of the next to open the device.
    if (reply_asked > 0 && (result || *read_count < reply_asked)) {
        drain(device, product->in_endpoint);
        device->io_data->reply_owed = 1;
    }
    return result;
}
