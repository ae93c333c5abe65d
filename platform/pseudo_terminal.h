// The platform layer: pseudo-terminals.
#pragma once

#include <cstdint>

#include "platform/devices.h"
#include "platform/threading.h"

namespace zp {

// The far side of a pseudo-terminal.  Its near side is a serial device file
// that anyone opens with open_device and sets up with the serial calls above;
// whatever is written there arrives here, and the reverse.  The simulator
// stands its serial devices behind one, so that the system's own serial code
// runs.  Only where the system has them (Linux); elsewhere open() fails with
// error_not_supported.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool open();                                     // false with the last error set
    const char* near_path() const { return near_; }  // "" until opened
    // Waits up to timeout_ms (wait_forever: no limit) for what the near side
    // wrote and takes at most `size` bytes of it.  The count; 0 when the time
    // ran out or wake() was called; -1 when the terminal failed.
    int read(void* data, uint32_t size, uint32_t timeout_ms);
    // Sends bytes to the near side; false when they could not all go.
    bool write(const void* data, uint32_t size);
    // The line speed the near side set, in bits per second; 0 when unknown.
    uint32_t baud() const;
    // Makes a read waiting on another thread return 0 now (or the next read,
    // when none is waiting).
    void wake();

private:
    int far_ = -1, keep_ = -1, wake_in_ = -1, wake_out_ = -1;
    char near_[64] = {};
};

}  // namespace zp
