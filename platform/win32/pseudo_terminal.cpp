// Windows has no pseudo-terminals to stand behind a serial port name; the
// simulator serves its serial ports inside the process there.
#include "platform/platform.h"

namespace zp {

PseudoTerminal::~PseudoTerminal() {}

bool PseudoTerminal::open()
{
    set_last_error(error_not_supported);
    return false;
}

int PseudoTerminal::read(void*, uint32_t, uint32_t) { return -1; }
bool PseudoTerminal::write(const void*, uint32_t) { return false; }
uint32_t PseudoTerminal::baud() const { return 0; }
void PseudoTerminal::wake() {}

}  // namespace zp
