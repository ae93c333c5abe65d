// Devices through the maker's kernel drivers and the system's serial ports:
// device files, device control requests, serial line set-up, and SetupAPI
// enumeration of the USB device interface class.
#include <windows.h>

#include <initguid.h>
#include <setupapi.h>
#include <usbiodef.h>

#include <cstdlib>

#include "platform/os.h"
#include "platform/win32/serial.h"

namespace zp {

// The calling thread's system error value, which the device calls below leave behind when they
// fail.
uint32_t last_error() { return GetLastError(); }
void set_last_error(uint32_t error) { SetLastError(error); }

namespace {

// device_handle carries the system HANDLE bit for bit; open makes the reverse cast.
HANDLE native(device_handle h) { return reinterpret_cast<HANDLE>(h); }

// Opens only an existing device and never creates one. Access and share flags map one to one onto
// the system's, so 0 asks for neither. On failure it gives invalid_device, and last_error() holds
// the reason.
device_handle open(const char* path, unsigned access, unsigned share)
{
    DWORD desired =
        ((access & access_read) ? GENERIC_READ : 0) | ((access & access_write) ? GENERIC_WRITE : 0);
    DWORD sharing = ((share & share_read) ? FILE_SHARE_READ : 0) |
                    ((share & share_write) ? FILE_SHARE_WRITE : 0);
    HANDLE h =
        CreateFileA(path, desired, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? invalid_device : reinterpret_cast<device_handle>(h);
}

bool control(device_handle device, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    // moved starts at 0, so *returned is 0 when the call fails before reporting a count. returned
    // must not be null.
    DWORD moved = 0;
    BOOL ok = DeviceIoControl(native(device), code, const_cast<void*>(input), input_size, output,
                              output_size, &moved, nullptr);
    *returned = moved;
    return ok != FALSE;
}

bool read(device_handle device, void* data, uint32_t size, uint32_t* got)
{
    DWORD moved = 0;
    // This is a blocking read with no overlapped structure. *got can be less than size, for
    // instance when serial read timeouts expire.
    BOOL ok = ReadFile(native(device), data, size, &moved, nullptr);
    *got = moved;
    return ok != FALSE;
}

bool write(device_handle device, const void* data, uint32_t size, uint32_t* put)
{
    DWORD moved = 0;
    BOOL ok = WriteFile(native(device), data, size, &moved, nullptr);
    *put = moved;
    return ok != FALSE;
}

bool close(device_handle device) { return CloseHandle(native(device)) != FALSE; }

// Visits each present USB device interface with its device path and driver service name, until
// visit returns false. The first failing step fills *failure with the step and error code and
// returns false. The device set is destroyed on every path out of the loop.
bool enumerate(usb_visitor visit, void* context, usb_enum_failure* failure)
{
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        *failure = {usb_enum_step::device_set, GetLastError()};
        return false;
    }
    bool ok = true;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA found{};
        found.cbSize = sizeof found;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_DEVICE, index,
                                         &found)) {
            // An entry that fails with any error other than end-of-list is skipped, and the index
            // still advances.
            DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_ITEMS || error == ERROR_FILE_NOT_FOUND)
                break;
            continue;
        }
        DWORD size = 0;
        // This first call passes no buffer and only learns the size, so failing with
        // ERROR_INSUFFICIENT_BUFFER is the expected outcome.
        if (!SetupDiGetDeviceInterfaceDetailA(set, &found, nullptr, 0, &size, nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            *failure = {usb_enum_step::detail_size, GetLastError()};
            ok = false;
            break;
        }
        auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(std::calloc(1, size));
        // info is sized here so that the second detail call can fill in the device instance, which
        // the registry queries below need.
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        if (!detail) {
            *failure = {usb_enum_step::detail, ERROR_NOT_ENOUGH_MEMORY};
            ok = false;
            break;
        }
        // cbSize is the fixed structure's size, not the allocated size; the system checks it
        // against the structure version.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(set, &found, detail, size, nullptr, &info)) {
            *failure = {usb_enum_step::detail, GetLastError()};
            std::free(detail);
            ok = false;
            break;
        }
        DWORD service_size = 0;
        if (!SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_SERVICE, nullptr, nullptr, 0,
                                               &service_size) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            *failure = {usb_enum_step::service_size, GetLastError()};
            std::free(detail);
            ok = false;
            break;
        }
        // The extra zeroed byte keeps the name NUL-terminated even when the stored value has no
        // terminator.
        auto* service = static_cast<char*>(std::calloc(1, service_size + 1));
        if (!service || !SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_SERVICE, nullptr,
                                                           reinterpret_cast<BYTE*>(service),
                                                           service_size, nullptr)) {
            *failure = {usb_enum_step::service, service ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY};
            std::free(service);
            std::free(detail);
            ok = false;
            break;
        }
        // Both strings are freed right after the visit, so the visitor must copy any it keeps.
        bool go_on = visit({detail->DevicePath, service}, context);
        std::free(service);
        std::free(detail);
        if (!go_on)
            break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return ok;
}

// The three serial slots come from the win32 serial helpers; the other slots are this file's own
// functions.
const DeviceBackend kernel_drivers = {open,
                                      control,
                                      read,
                                      write,
                                      close,
                                      enumerate,
                                      win32::configure_serial,
                                      win32::set_serial_timeouts,
                                      win32::drop_serial_input};

}  // namespace

// The path is ignored, so every device name gets the same backend.
const DeviceBackend& os::device_backend_for(const char*) { return kernel_drivers; }
const DeviceBackend& os::usb_backend() { return kernel_drivers; }

}  // namespace zp
