// Port registers where the system grants none to a program: every request
// is refused as not supported.
#include "platform/os.h"

namespace zp::os {
namespace {

bool acquire(uint16_t, uint16_t)
{
    set_last_error(error_not_supported);
    return false;
}

bool read(uint16_t, uint8_t*) { return false; }
bool write(uint16_t, uint8_t) { return false; }

const PortBackend none = {acquire, read, write};

}  // namespace

const PortBackend& no_port_backend() { return none; }

}  // namespace zp::os
