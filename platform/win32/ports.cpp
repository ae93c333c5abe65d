// Port registers on Windows: the processor's in/out instructions work from a
// program only on the 95 family, and only in 32-bit code.  The NT family
// reaches parallel ports through the parallel-port kernel driver instead.
#include <windows.h>

#include "platform/os.h"

namespace zp {

#if defined(__i386__)
namespace {

bool acquire(uint16_t, uint16_t)
{
    if (os_platform_id() == 1)
        return true;
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool read(uint16_t address, uint8_t* value)
{
    uint8_t v;
    __asm__ volatile("inb %w1, %b0" : "=a"(v) : "Nd"(address));
    *value = v;
    return true;
}

bool write(uint16_t address, uint8_t value)
{
    __asm__ volatile("outb %b0, %w1" : : "a"(value), "Nd"(address));
    return true;
}

const PortBackend ports = {acquire, read, write};

}  // namespace

const PortBackend& os::port_backend() { return ports; }
#else
const PortBackend& os::port_backend() { return os::no_port_backend(); }
#endif

}  // namespace zp
