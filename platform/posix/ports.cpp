// Port registers on Linux: the kernel grants them to privileged processes
// (ioperm), on x86 only.
#if defined(__i386__) || defined(__x86_64__)
#include <errno.h>
#include <sys/io.h>
#define ZP_HAVE_PORTS 1
#endif

#include "platform/os.h"

namespace zp {

#if ZP_HAVE_PORTS
namespace {

bool acquire(uint16_t first, uint16_t count)
{
    if (ioperm(first, count, 1) == 0)
        return true;
    set_last_error(errno == EPERM ? error_access_denied : error_not_supported);
    return false;
}

bool read(uint16_t address, uint8_t* value)
{
    *value = inb(address);
    return true;
}

bool write(uint16_t address, uint8_t value)
{
    outb(value, address);
    return true;
}

const PortBackend ports = {acquire, read, write};

}  // namespace

const PortBackend& os::port_backend() { return ports; }
#else
const PortBackend& os::port_backend() { return os::no_port_backend(); }
#endif

}  // namespace zp
