// The USB kernel-driver contract answered with libusb.
//
// Devices are the maker's (vendor ids from the machine-wide settings value
// "usb_vendor_ids" of "SOFTWARE\Corvane Instrumentation\libzeb", default
// 0xc0ec).  Names: "\\.\<family><n>" is the n-th device (in bus, address
// order) whose product id belongs to the family; enumeration paths are
// "\\?\usb#vid_VVVV&pid_PPPP#BBB.DDD#{a5dcbf10-...}".  See docs/linux.md.
#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libzeb/contract/kernel_driver.h"
#include "platform/platform.h"
#include "platform/posix/backends.h"
#include "platform/posix/usb_naming.h"

namespace zp {
namespace {

constexpr uint32_t status_other = 0xC0000001;  // any status the transport does not retry

// The libusb context is created once, on the first call; if libusb_init fails it stays null for
// the life of the process, and each caller checks for that.
libusb_context* context()
{
    static libusb_context* ctx = [] {
        libusb_context* c = nullptr;
        return libusb_init(&c) == 0 ? c : nullptr;
    }();
    return ctx;
}

// Devices are counted and walked in bus, address order.
int bus_address(libusb_device* d)
{
    // The sort key is bus * 256 + address; addresses fit in a byte, so bus 1 address 4 gives 260,
    // which sorts before bus 2 address 1 at 513.
    return libusb_get_bus_number(d) * 256 + libusb_get_device_address(d);
}

// Per-open state behind a device_handle: claimed records whether the first bulk transfer has
// claimed interface 0, and urb_status holds the outcome of the last bulk transfer for
// GET_URB_STATUS.
struct Open {
    libusb_device_handle* handle;
    bool claimed;
    uint32_t urb_status;
};

// The descriptor is kept with its device so family matching needs no second query.
struct Candidate {
    libusb_device* device;
    libusb_device_descriptor descriptor;
};

// The maker's devices in bus, address order.  The list holds references.
std::vector<Candidate> maker_devices(libusb_device**& list)
{
    std::vector<Candidate> found;
    // The caller must free list with libusb_free_device_list; it stays null when nothing was
    // fetched.
    list = nullptr;
    if (!context() || libusb_get_device_list(context(), &list) < 0)
        return found;
    const std::vector<uint16_t> vendors = usb_vendor_ids();
    for (libusb_device** d = list; *d; ++d) {
        libusb_device_descriptor dd{};
        // Devices whose descriptor cannot be read are skipped.
        if (libusb_get_device_descriptor(*d, &dd) != 0)
            continue;
        if (std::find(vendors.begin(), vendors.end(), dd.idVendor) != vendors.end())
            found.push_back({*d, dd});
    }
    // Sorting gives a stable order, so the same number names the same device from one open to the
    // next.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return bus_address(a.device) < bus_address(b.device);
    });
    return found;
}

device_handle open(const char* path, unsigned, unsigned)
{
    usb_name name;
    if (!parse_usb_name(path, &name)) {
        set_last_error(error_file_not_found);
        return invalid_device;
    }
    libusb_device** list = nullptr;
    std::vector<Candidate> devices = maker_devices(list);
    libusb_device* chosen = nullptr;
    // index counts only devices of the named family; e.g. with that family's devices at 1.3, 1.7
    // and 2.2, number 1 picks 1.7.
    int index = 0;
    for (const Candidate& c : devices) {
        if (name.by_address) {
            if (libusb_get_bus_number(c.device) == name.bus &&
                libusb_get_device_address(c.device) == name.address) {
                chosen = c.device;
                break;
            }
        } else if (family_has_product(name.family, c.descriptor.idProduct) &&
                   index++ == name.number) {
            chosen = c.device;
            break;
        }
    }
    libusb_device_handle* handle = nullptr;
    // libusb_open holds its own reference to the device, so the list and its references can be
    // released right after.
    int rc = chosen ? libusb_open(chosen, &handle) : LIBUSB_ERROR_NOT_FOUND;
    if (list)
        libusb_free_device_list(list, 1);
    if (rc != 0) {
        set_last_error(rc == LIBUSB_ERROR_ACCESS ? 5 /* access denied */ : error_file_not_found);
        return invalid_device;
    }
    // The handle is the Open pointer itself; close deletes it.
    return reinterpret_cast<device_handle>(new Open{handle, false, 0});
}

Open* opened(device_handle device)
{
    // Any other value is taken to be an Open that open returned.
    if (device == invalid_device || device == 0) {
        set_last_error(error_invalid_handle);
        return nullptr;
    }
    return reinterpret_cast<Open*>(device);
}

// Writes v low byte first, as USB descriptors store their multi-byte fields.
void put_le16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Rebuilds the 18-byte standard device descriptor in wire order from the fields libusb parsed; an
// output smaller than 18 bytes fails.
bool descriptor(Open* o, void* output, uint32_t size, uint32_t* returned)
{
    libusb_device_descriptor dd{};
    if (libusb_get_device_descriptor(libusb_get_device(o->handle), &dd) != 0 || size < 18) {
        set_last_error(error_gen_failure);
        return false;
    }
    uint8_t* b = static_cast<uint8_t*>(output);
    b[0] = dd.bLength;
    b[1] = dd.bDescriptorType;
    put_le16(b + 2, dd.bcdUSB);
    b[4] = dd.bDeviceClass;
    b[5] = dd.bDeviceSubClass;
    b[6] = dd.bDeviceProtocol;
    b[7] = dd.bMaxPacketSize0;
    put_le16(b + 8, dd.idVendor);
    put_le16(b + 10, dd.idProduct);
    put_le16(b + 12, dd.bcdDevice);
    b[14] = dd.iManufacturer;
    b[15] = dd.iProduct;
    b[16] = dd.iSerialNumber;
    b[17] = dd.bNumConfigurations;
    *returned = 18;
    return true;
}

bool string_descriptor(Open* o, const void* input, uint32_t input_size, void* output, uint32_t size,
                       uint32_t* returned)
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    // The request puts the string index in byte 0 and the language id in bytes 2 and 3, low byte
    // first.
    if (!in || input_size < 4) {
        set_last_error(error_invalid_parameter);
        return false;
    }
    uint16_t language = uint16_t(in[2] | in[3] << 8);
    if (language == 0) {  // the device's first language
        uint8_t table[4] = {};
        // String descriptor 0 is the language table, whose first entry sits in bytes 2 and 3; when
        // fewer than 4 bytes come back, a fixed language is used.
        language = libusb_get_string_descriptor(o->handle, 0, 0, table, sizeof table) >= 4
                       ? uint16_t(table[2] | table[3] << 8)
                       : 0x0409;
    }
    // n is the number of bytes written into output.
    int n = libusb_get_string_descriptor(o->handle, in[0], language,
                                         static_cast<unsigned char*>(output), int(size));
    if (n < 0) {
        set_last_error(n == LIBUSB_ERROR_NO_DEVICE ? error_device_not_connected
                                                   : error_gen_failure);
        return false;
    }
    *returned = uint32_t(n);
    return true;
}

bool bulk(Open* o, const void* input, uint32_t input_size, void* data, uint32_t size,
          uint32_t* returned)
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    // The request puts the endpoint in byte 0 and the time-out in bytes 4 to 7, low byte first;
    // e.g. e8 03 00 00 is 1000.
    if (!in || input_size < 8) {
        set_last_error(error_invalid_parameter);
        return false;
    }
    const uint8_t endpoint = in[0];
    const unsigned timeout = unsigned(in[4] | in[5] << 8 | in[6] << 16 | uint32_t(in[7]) << 24);
    // Interface 0 is claimed on the first transfer, with the kernel driver detached automatically;
    // when the claim fails, claimed stays false and the next transfer tries again.
    if (!o->claimed) {
        libusb_set_auto_detach_kernel_driver(o->handle, 1);
        if (libusb_claim_interface(o->handle, 0) != 0) {
            set_last_error(error_gen_failure);
            return false;
        }
        o->claimed = true;
    }
    int transferred = 0;
    // Reads and writes share this call because libusb takes the direction from the endpoint
    // address.
    int rc = libusb_bulk_transfer(o->handle, endpoint, static_cast<unsigned char*>(data), int(size),
                                  &transferred, timeout);
    *returned = uint32_t(transferred);
    // Stall, I/O error and overflow succeed with the outcome left in urb_status for
    // GET_URB_STATUS, while disconnection, time-out and other failures return false with a last
    // error set.
    switch (rc) {
    case 0:
        o->urb_status = 0;
        return true;
    case LIBUSB_ERROR_PIPE:  // stall: cleared, and reported like a transaction error
        libusb_clear_halt(o->handle, endpoint);
        o->urb_status = ZEB_USBD_STATUS_XACT_ERROR;
        return true;
    case LIBUSB_ERROR_IO:
        o->urb_status = ZEB_USBD_STATUS_XACT_ERROR;
        return true;
    case LIBUSB_ERROR_OVERFLOW:
        o->urb_status = ZEB_USBD_STATUS_BABBLE_DETECTED;
        return true;
    case LIBUSB_ERROR_NO_DEVICE:
        o->urb_status = status_other;
        set_last_error(error_device_not_connected);
        return false;
    case LIBUSB_ERROR_TIMEOUT:  // the driver gives up after the request's time-out
        o->urb_status = status_other;
        set_last_error(error_sem_timeout);
        return false;
    default:
        o->urb_status = status_other;
        set_last_error(error_gen_failure);
        return false;
    }
}

// returned is zeroed first, so every failure before a transfer reports no bytes.
bool control(device_handle device, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    *returned = 0;
    Open* o = opened(device);
    if (!o)
        return false;
    switch (code) {
    case ZEB_USB_IOCTL_GET_DEVICE_DESCRIPTOR:
        return descriptor(o, output, output_size, returned);
    case ZEB_USB_IOCTL_GET_STRING_DESCRIPTOR:
        return string_descriptor(o, input, input_size, output, output_size, returned);
    case ZEB_USB_IOCTL_BULK_READ:
    case ZEB_USB_IOCTL_BULK_WRITE:
        return bulk(o, input, input_size, output, output_size, returned);
    case ZEB_USB_IOCTL_GET_URB_STATUS:
        if (output_size < 4) {
            set_last_error(error_insufficient_buffer);
            return false;
        }
        // The status is copied as four bytes in host order.
        std::memcpy(output, &o->urb_status, 4);
        *returned = 4;
        return true;
    default:
        set_last_error(error_invalid_parameter);
        return false;
    }
}

// This backend talks to devices only through control: read and write always fail with invalid
// parameter and nothing moved.
bool not_a_stream(device_handle, uint32_t* moved)
{
    *moved = 0;
    set_last_error(error_invalid_parameter);
    return false;
}

bool read(device_handle device, void*, uint32_t, uint32_t* got)
{
    return not_a_stream(device, got);
}

bool write(device_handle device, const void*, uint32_t, uint32_t* put)
{
    return not_a_stream(device, put);
}

bool close(device_handle device)
{
    Open* o = opened(device);
    if (!o)
        return false;
    // The interface is released before the handle is closed, and only when a bulk transfer claimed
    // it.
    if (o->claimed)
        libusb_release_interface(o->handle, 0);
    libusb_close(o->handle);
    delete o;
    return true;
}

// Every device is listed, not only the maker's: those with a listed vendor id are tagged zebusb
// and the rest usbfs. A visitor returning false stops the walk, and the result is still true;
// failure means only that the device list could not be fetched.
bool enumerate(usb_visitor visit, void* context_arg, usb_enum_failure* failure)
{
    libusb_device** list = nullptr;
    if (!context() || libusb_get_device_list(context(), &list) < 0) {
        *failure = {usb_enum_step::device_set, error_gen_failure};
        return false;
    }
    std::vector<libusb_device*> devices;
    for (libusb_device** d = list; *d; ++d)
        devices.push_back(*d);
    std::sort(devices.begin(), devices.end(),
              [](libusb_device* a, libusb_device* b) { return bus_address(a) < bus_address(b); });
    const std::vector<uint16_t> vendors = usb_vendor_ids();
    for (libusb_device* d : devices) {
        libusb_device_descriptor dd{};
        if (libusb_get_device_descriptor(d, &dd) != 0)
            continue;
        char path[128];
        // The path has the form that parse_usb_name reads back as a bus-and-address name.
        format_usb_path(path, sizeof path, dd.idVendor, dd.idProduct, libusb_get_bus_number(d),
                        libusb_get_device_address(d));
        bool ours = std::find(vendors.begin(), vendors.end(), dd.idVendor) != vendors.end();
        if (!visit({path, ours ? "zebusb" : "usbfs"}, context_arg))
            break;
    }
    libusb_free_device_list(list, 1);
    return true;
}

// The order of the functions follows the order of the members in DeviceBackend.
const DeviceBackend backend = {open, control, read, write, close, enumerate};

}  // namespace

const DeviceBackend& posix::libusb_backend() { return backend; }

}  // namespace zp
