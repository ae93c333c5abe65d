// What every fuzz target of the device replies shares: the process made
// ready once, and for each input a conversation with the devices the input
// plays, checked afterwards for what the library left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/support/scripted_devices.h"

namespace fuzz {

// Once per process: private folders for the settings and the device locks
// (where the environment names none), the library attached, its log quiet.
void prepare_process();

// Stops the run with a message, as a sanitizer stops at what it finds: a
// property the target checks did not hold.
[[noreturn]] void fail(const char* format, ...);

// One input's conversation.  Playing, the scripted devices answer; when
// ZEB_FUZZ_RECORD names a file, the simulated devices (ZEB_SIM) answer the
// choices of the input, and the whole conversation is written to that file
// at the end (a seed input).
class Conversation {
public:
    Conversation(const uint8_t* data, size_t size);
    // Checks that every device the target opened is closed, every device
    // file too, and that the library holds no more of its tracked memory
    // than before.
    ~Conversation();
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    Script& script() { return script_; }
    // The USB device says it is this product (ScriptedDevices::say_product).
    void say_product(uint16_t product_id) { devices_->say_product(product_id); }

private:
    Script script_;
    std::unique_ptr<ScriptedDevices> devices_;
    uint32_t blocks_;
};

// Whether ZEB_FUZZ_RECORD asks for a recording.
bool recording();

}  // namespace fuzz
