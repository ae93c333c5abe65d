// Serial port names go to the terminal devices, everything else to libusb.
#include "platform/os.h"
#include "platform/posix/backends.h"
#include "platform/posix/serial_naming.h"

namespace zp {

const DeviceBackend& os::device_backend_for(const char* path)
{
    return serial_device_file(path).empty() ? posix::libusb_backend()
                                            : posix::serial_line_backend();
}

const DeviceBackend& os::usb_backend() { return posix::libusb_backend(); }

}  // namespace zp
