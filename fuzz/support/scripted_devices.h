// The devices a conversation's script plays (fuzz/support/script.h), behind
// the platform's device interface as the simulator stands there: every path
// the library opens is served (a USB device through the USB kernel driver's
// requests, a serial line, a parallel-port driver), the USB enumeration
// shows one device, and every port register answers.  Or, when the script
// records, the router that was registered before (the simulator's) answers,
// and every answer is written into the script.
#pragma once

#include <cstdint>

#include "fuzz/support/script.h"

namespace fuzz {

// The enumeration's one device.
constexpr const char* scripted_usb_path =
    "\\\\?\\usb#vid_c0ec&pid_000a#FUZZ-0001#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

class ScriptedDevices {
public:
    explicit ScriptedDevices(Script& script);
    ~ScriptedDevices();  // the previous router serves again
    ScriptedDevices(const ScriptedDevices&) = delete;
    ScriptedDevices& operator=(const ScriptedDevices&) = delete;

    // From now on the USB device says it is this product, whatever its
    // descriptor's bytes are (for targets of one family); 0: as they are.
    void say_product(uint16_t product_id);
    // Device files opened and not closed yet.
    int open_files() const;
};

}  // namespace fuzz
