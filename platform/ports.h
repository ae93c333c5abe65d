// The platform layer: parallel-port registers.
#pragma once

#include <cstdint>

#include "platform/system_errors.h"

namespace zp {

// Direct access to the registers of a parallel port, for systems where the
// library programs the port itself.  Linux on x86: granted by the kernel
// (ioperm) to privileged processes only.  32-bit Windows of the 95 family:
// always granted (the processor's in/out instructions).  The Windows NT
// family, 64-bit Windows and other processors: refused; there the port is
// reached through the parallel-port kernel driver (open_device on
// "\\.\ccdparN").
//
// Asks for the `count` registers from `first`; false with the last error set
// (error_access_denied, error_not_supported) when they cannot be had.  Access
// lasts as long as the process.
bool acquire_ports(uint16_t first, uint16_t count);
// One register; false (nothing read or written) for a register that was not
// acquired.
bool read_port(uint16_t address, uint8_t* value);
bool write_port(uint16_t address, uint8_t value);

}  // namespace zp
