// The operations of the matrix on each kind of device, through the public
// API: the healthy set-up before the fault is put on, the calls the fault
// meets, and the checks of what a call that succeeded delivered against
// what the healthy simulated device holds (the test pattern's frame as a
// healthy device delivers it, the slot actually in the beam, the position
// actually reached, the temperature the sensor reads).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"
#include "matrix/matrix_table.h"

namespace matrix {

// What a healthy device of the family gives: read once, from a simulation
// of its own, before any cell's device is described.
struct Reference {
    std::string model;
    std::string serial;
    int32_t count = 0;            // a wheel's slots, a focuser's extent
    std::vector<uint16_t> frame;  // a camera's frame of the matrix's exposure
    double temperature = 0;       // a camera's sensor at its set point, a focuser's sensor 0
    double power = 0;             // a product-10 camera's cooler power there
};
const Reference& reference(const Family& family);

struct Context {
    explicit Context(const Family& f) : family(f) {}
    const Family& family;
    zeb_handle h = -1;
    // Set up by prepare, read by the checks.
    bool stalled = false;   // a stepper's motion sticks (never finishes)
    bool again = false;     // the next call after the fault: another target
    int32_t position = 0;   // a focuser's position before the operation
    int32_t remaining = 0;  // an exposure's milliseconds left before the operation
    double sim_before = 0;  // simulated time of that reading
    // What the operation's calls delivered.
    std::vector<uint16_t> frame;
    std::string model, serial;
    int32_t count = 0, slot = -1, steps_left = 0, remaining_now = 0;
    uint32_t status = 0;
    double temperature = 0, power = 0;
};

// A reply later than its time-out (the fault "too late"): real
// milliseconds from the start of the operation until it has come.
double late_reply_ms(const Family& family, const Op& op);

// A camera's exposure that never ends (the fault "never finishes"), in
// simulated seconds: time a test can move the clock by to end it after all.
double endless_exposure_seconds(const Family& family);

// Opens the family's device; 0 or the error.  On success ctx.h is its handle.
int open_device(Context& ctx);
// The healthy set-up before the fault (the device is open): gtest
// failures when it goes wrong.
void prepare(Context& ctx, const Fault& fault, const Op& op);
// The operation's calls: 0, or the first error (the calls after it are not
// made).
int run(Context& ctx, const Op& op);
// After a success, with the device healthy again: "" when everything the
// calls delivered is what the device holds, else what is wrong.
std::string check(Context& ctx, const Op& op);

}  // namespace matrix
