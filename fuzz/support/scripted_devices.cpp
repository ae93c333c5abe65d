/*
 * Replaces the platform's device router so that the library's opens, controls, reads, writes and
 * port reads reach the script instead of the system. When playing, each operation takes its answer
 * from Script::write, read or port, and a failed or spent answer becomes the not-connected error.
 * When recording, each operation goes to the router that was in place before, and its outcome is
 * appended to the script in the same byte form. ScriptedDevices installs one of the two routers
 * and puts the earlier one back when destroyed. g_open counts open device files so that
 * Conversation can check that none are left.
 */
#include "fuzz/support/scripted_devices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "libzeb/contract/kernel_driver.h"
#include "platform/platform.h"

namespace fuzz {

namespace {

enum class Kind { usb, serial, parallel };

// One per opened handle; the handle value is this object's address.
struct File {
    Kind kind;
    std::vector<uint8_t> line;  // what a serial line received and no read took yet
};

// Set by ScriptedDevices for one conversation; the router's plain functions reach the script only
// through it.
Script* g_script = nullptr;
uint16_t g_product_id = 0;  // said instead of the descriptor's, when not 0
// The router installed before this one: put back at destruction and, when recording, the one every
// operation is passed on to.
const zp::DeviceRouter* g_previous = nullptr;
// Raised on each successful open and lowered on each close.
int g_open = 0;

// The status words of a USB device's last request, by the script's byte.
constexpr uint32_t urb_statuses[4] = {0, ZEB_USBD_STATUS_XACT_ERROR,
                                      ZEB_USBD_STATUS_BABBLE_DETECTED, 0xC0000004};

Kind kind_of(const char* path)
{
    if (std::strncmp(path, "\\\\.\\", 4) == 0 || std::strncmp(path, "\\\\?\\", 4) == 0)
        path += 4;
    if (strncasecmp(path, "COM", 3) == 0)
        return Kind::serial;
    if (strncasecmp(path, "ccdpar", 6) == 0)
        return Kind::parallel;
    return Kind::usb;
}

// Sets the not-connected error and returns false, so a failing operation can end with return
// gone() or ok || gone().
bool gone()
{
    zp::set_last_error(zp::error_device_not_connected);
    return false;
}

File* file(zp::device_handle device) { return reinterpret_cast<File*>(device); }

// ---- Playing the script -----------------------------------------------------

bool active() { return true; }

// Claims every path as served, so while playing no path falls through to the system.
zp::DeviceRouter::claim route(const char*, char*, size_t)
{
    return zp::DeviceRouter::claim::served;
}

// An open takes one write byte: below 0xF0 a device is there; at 0xF0 or above, or with the input
// spent, the open fails with file-not-found.
zp::device_handle open(const char* path, unsigned, unsigned)
{
    if (!g_script->write()) {
        zp::set_last_error(zp::error_file_not_found);
        return zp::invalid_device;
    }
    ++g_open;
    return reinterpret_cast<zp::device_handle>(new File{kind_of(path), {}});
}

// got is set even on failure, to the bytes that arrived before the read failed.
bool answer(void* output, uint32_t size, uint32_t* got)
{
    const Script::Answer a = g_script->read(static_cast<uint8_t*>(output), size);
    *got = a.length;
    return a.ok || gone();
}

bool control(zp::device_handle, uint32_t code, const void*, uint32_t, void* output,
             uint32_t output_size, uint32_t* returned)
{
    auto* out = static_cast<uint8_t*>(output);
    switch (code) {
    case ZEB_USB_IOCTL_GET_DEVICE_DESCRIPTOR: {
        const uint32_t size = output_size < ZEB_USB_DEVICE_DESCRIPTOR_SIZE
                                  ? output_size
                                  : ZEB_USB_DEVICE_DESCRIPTOR_SIZE;
        if (!answer(out, size, returned))
            return false;
        // Bytes 10 and 11 of a USB device descriptor hold idProduct, low byte first: product 7
        // writes 07 00. Fewer than 12 bytes back leaves the field out.
        if (g_product_id && *returned >= 12) {
            out[10] = uint8_t(g_product_id);
            out[11] = uint8_t(g_product_id >> 8);
        }
        return true;
    }
    case ZEB_USB_IOCTL_GET_STRING_DESCRIPTOR:
    case ZEB_USB_IOCTL_BULK_READ:
        return answer(out, output_size, returned);
    // Takes one byte, and a successful write reports the whole output_size as sent.
    case ZEB_USB_IOCTL_BULK_WRITE:
        if (!g_script->write())
            return gone();
        *returned = output_size;
        return true;
    case ZEB_USB_IOCTL_GET_URB_STATUS: {
        // An output under 4 bytes or a spent input ends as not connected; otherwise one byte,
        // taken mod 4, picks the status word.
        if (g_script->exhausted() || output_size < 4)
            return gone();
        const uint32_t status = urb_statuses[g_script->next() % 4];
        std::memcpy(out, &status, 4);
        *returned = 4;
        return true;
    }
    // Parallel timeouts are accepted without taking any input.
    case ZEB_PAR_IOCTL_SET_WRITE_TIMEOUT:
    case ZEB_PAR_IOCTL_SET_DIRECTION_TIMEOUT:
    case ZEB_PAR_IOCTL_SET_READ_TIMEOUT:
        return true;
    // Other codes fail with invalid-function and take no input.
    default:
        zp::set_last_error(zp::error_invalid_function);
        return false;
    }
}

bool read(zp::device_handle device, void* data, uint32_t size, uint32_t* got)
{
    File* f = file(device);
    // Only a serial line keeps trailing bytes; on USB and parallel, answer discards an answer's
    // extra bytes.
    if (f->kind != Kind::serial)
        return answer(data, size, got);
    // A serial line: what it holds first, then what the device sends now.
    auto* out = static_cast<uint8_t*>(data);
    uint32_t n = 0;
    while (n < size && !f->line.empty()) {
        out[n++] = f->line.front();
        f->line.erase(f->line.begin());
    }
    if (n < size) {
        const Script::Answer a = g_script->read(out + n, size - n);
        n += a.length;
        // On failure got still counts the held bytes and those that arrived: 3 held plus 2 arrived
        // gives 5.
        if (!a.ok) {
            *got = n;
            return gone();
        }
        // The bytes sent after this reply wait on this line and open the next read.
        f->line.insert(f->line.end(), a.more.begin(), a.more.end());
    }
    *got = n;
    return true;
}

bool write(zp::device_handle, const void*, uint32_t size, uint32_t* put)
{
    if (!g_script->write())
        return gone();
    *put = size;
    return true;
}

bool close(zp::device_handle device)
{
    delete file(device);
    --g_open;
    return true;
}

bool enumerate(zp::usb_visitor visit, void* context, zp::usb_enum_failure*)
{
    // One USB device is listed while any input is left, none once it is spent.
    if (!g_script->exhausted())
        visit({scripted_usb_path, "zebusb"}, context);
    return true;
}

bool configure_serial(zp::device_handle, uint32_t) { return true; }

bool set_serial_timeouts(zp::device_handle, const zp::serial_timeouts&) { return true; }

bool drop_serial_input(zp::device_handle device)
{
    file(device)->line.clear();
    return true;
}

bool acquire_ports(uint16_t, uint16_t) { return true; }

// A port read takes one byte; once the input is spent it fails as not connected.
bool read_port(uint16_t, uint8_t* value) { return g_script->port(value) || gone(); }

bool write_port(uint16_t, uint8_t) { return true; }

const zp::DeviceRouter playing = {
    active,
    route,
    {open, control, read, write, close, enumerate, configure_serial, set_serial_timeouts,
     drop_serial_input},
    {acquire_ports, read_port, write_port},
};

// ---- Recording what the previous router answers -----------------------------

const zp::DeviceBackend& previous() { return g_previous->backend; }

bool recorded_active() { return g_previous->active(); }

// A path the simulator does not serve is a device that is not there; one it
// serves is there if it opens.
zp::DeviceRouter::claim recorded_route(const char* path, char* system_path, size_t size)
{
    const zp::DeviceRouter::claim claim = g_previous->route(path, system_path, size);
    // An absent path records a failed open byte, because a replay routes every path as served and
    // its open then takes that byte.
    if (claim == zp::DeviceRouter::claim::absent)
        g_script->record_write(false);
    return claim;
}

zp::device_handle recorded_open(const char* path, unsigned access, unsigned share)
{
    const zp::device_handle device = previous().open(path, access, share);
    // One byte is recorded for every open, matching the byte an open takes when playing; only a
    // successful open is counted.
    g_script->record_write(device != zp::invalid_device);
    if (device != zp::invalid_device)
        ++g_open;
    return device;
}

// Returns the index of the status among the first three words, or 3 for any other, so a replay
// using the byte mod 4 gives back those three words unchanged.
uint8_t status_index(uint32_t status)
{
    for (uint8_t i = 0; i < 3; ++i)
        if (urb_statuses[i] == status)
            return i;
    return 3;
}

bool recorded_control(zp::device_handle device, uint32_t code, const void* input,
                      uint32_t input_size, void* output, uint32_t output_size, uint32_t* returned)
{
    const bool ok =
        previous().control(device, code, input, input_size, output, output_size, returned);
    const auto* out = static_cast<const uint8_t*>(output);
    switch (code) {
    case ZEB_USB_IOCTL_GET_DEVICE_DESCRIPTOR:
        // Capped at the descriptor's size, as the playing router caps it, so the recorded length
        // matches what a replay reads.
        g_script->record_read(out,
                              output_size < ZEB_USB_DEVICE_DESCRIPTOR_SIZE
                                  ? output_size
                                  : ZEB_USB_DEVICE_DESCRIPTOR_SIZE,
                              *returned, ok);
        break;
    case ZEB_USB_IOCTL_GET_STRING_DESCRIPTOR:
    case ZEB_USB_IOCTL_BULK_READ:
        g_script->record_read(out, output_size, *returned, ok);
        break;
    case ZEB_USB_IOCTL_BULK_WRITE:
        g_script->record_write(ok);
        break;
    case ZEB_USB_IOCTL_GET_URB_STATUS: {
        uint32_t status = 0;
        // At most 4 bytes are copied; a shorter output leaves the upper bytes 0.
        std::memcpy(&status, out, output_size < 4 ? output_size : 4);
        g_script->record_byte(status_index(status));
        break;
    }
    // Other codes record nothing, as the playing router takes no input for them.
    default:
        break;
    }
    return ok;
}

bool recorded_read(zp::device_handle device, void* data, uint32_t size, uint32_t* got)
{
    const bool ok = previous().read(device, data, size, got);
    g_script->record_read(static_cast<const uint8_t*>(data), size, *got, ok);
    return ok;
}

bool recorded_write(zp::device_handle device, const void* data, uint32_t size, uint32_t* put)
{
    const bool ok = previous().write(device, data, size, put);
    g_script->record_write(ok);
    return ok;
}

bool recorded_close(zp::device_handle device)
{
    // The count is lowered before the call is passed on, whatever close then returns.
    --g_open;
    return previous().close(device);
}

bool recorded_enumerate(zp::usb_visitor visit, void* context, zp::usb_enum_failure* failure)
{
    return previous().enumerate_usb(visit, context, failure);
}

bool recorded_configure(zp::device_handle device, uint32_t baud)
{
    return previous().configure_serial(device, baud);
}

bool recorded_timeouts(zp::device_handle device, const zp::serial_timeouts& timeouts)
{
    return previous().set_serial_timeouts(device, timeouts);
}

bool recorded_drop(zp::device_handle device) { return previous().drop_serial_input(device); }

bool recorded_acquire(uint16_t first, uint16_t count)
{
    return g_previous->ports.acquire(first, count);
}

bool recorded_read_port(uint16_t address, uint8_t* value)
{
    const bool ok = g_previous->ports.read(address, value);
    // Only a successful port read is recorded; a failed one adds nothing.
    if (ok)
        g_script->record_port(*value);
    return ok;
}

bool recorded_write_port(uint16_t address, uint8_t value)
{
    return g_previous->ports.write(address, value);
}

const zp::DeviceRouter recording = {
    recorded_active,
    recorded_route,
    {recorded_open, recorded_control, recorded_read, recorded_write, recorded_close,
     recorded_enumerate, recorded_configure, recorded_timeouts, recorded_drop},
    {recorded_acquire, recorded_read_port, recorded_write_port},
};

}  // namespace

// Resets all shared state for each conversation; recording with no earlier router aborts, since
// there would be nothing to pass operations to.
ScriptedDevices::ScriptedDevices(Script& script)
{
    g_script = &script;
    g_product_id = 0;
    g_previous = zp::device_router();
    g_open = 0;
    if (script.recording() && !g_previous) {
        std::fprintf(stderr, "fuzz: nothing to record from (is ZEB_SIM set?)\n");
        std::abort();
    }
    zp::set_device_router(script.recording() ? &recording : &playing);
}

ScriptedDevices::~ScriptedDevices()
{
    // Puts back the router that was in place when this object was made, the simulator's or none.
    zp::set_device_router(g_previous);
    g_script = nullptr;
}

void ScriptedDevices::say_product(uint16_t product_id)
{
    // A recording keeps what the simulated device says.
    if (!g_script->recording())
        g_product_id = product_id;
}

int ScriptedDevices::open_files() const { return g_open; }

}  // namespace fuzz
