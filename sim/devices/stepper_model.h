// A simulated filter wheel or focuser: the stepper protocol byte for byte,
// and the motor behind it, which turns at its own rate on the simulator's
// clock.  The same device sits on the USB bus or on a serial line (the
// faces in stepper_faces.cpp); both hand it the bytes the host sends and
// pass on its replies when their time comes.
//
// A wheel's mechanical position counts steps; its home index is at every
// whole turn, and slot k lies `offset` plus the steps of slots 0..k-1 before
// the index in the direction the driver turns it (minus).  A focuser's
// position counts steps from its inner end (0) to its extent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/bus/serial_model.h"
#include "sim/bus/world.h"

namespace sim {

// A fault applies to the requests number `after` .. `after + count - 1`
// among those it matches (all, or those of one request word), counted from
// 0; count 0 means every one from `after` on.
struct StepperFault {
    std::optional<uint16_t> request;
    uint32_t after = 0;
    uint32_t count = 1;
    enum class Kind { silent, reply, delay, deliver, stall } kind = Kind::silent;
    uint16_t reply = 0;    // reply: the word sent instead of the right one
    double delay = 0;      // delay: simulated seconds the reply comes late
    uint32_t deliver = 0;  // deliver: the bytes of the reply that are sent
    // stall: the motion the request starts never ends (the motor sticks);
    // a classic device's home request is then never answered.
};

struct StepperConfig {
    bool focuser = false;
    uint16_t firmware = 0x8030;    // the answer to GET_FWREV; 0x8001: only echoes
    uint8_t hwtype = 255;          // 0..10 classic, 255 self-describing
    std::string model;             // the 32-byte model text
    uint16_t reported_rate = 100;  // GET_STEPSPERSEC (self-describing)
    double rate = 100;             // how fast the motor really turns, steps/s
    // Wheels.
    std::vector<int32_t> slot_steps;  // one entry per slot: steps to the next
    int32_t offset = 0;               // steps from the index to slot 0
    // Focusers.
    int32_t extent = 7000;
    std::vector<double> temperatures;      // the sensors, degrees Celsius
    std::array<double, 7> coefficients{};  // the external probe's calibration
    std::optional<int16_t> raw;            // its reading; none: from the first sensor
    bool probe_plugged = true;
    // Where the motor stands at power-on: a wheel's steps past the index, a
    // focuser's position.
    int64_t start = 0;
    std::vector<StepperFault> faults;
    // Quantities are published as "<name>.position" (and a wheel's
    // "<name>.slot"); none without a name.
    std::string name;
};

class Stepper {
public:
    Stepper(StepperConfig config, std::shared_ptr<World> world);

    // Bytes from the host, heard at simulated time `now` (one write, or
    // what a serial line delivered of it); the answers go into `replies`.
    void hear(const uint8_t* data, size_t size, double now, std::vector<SerialReply>& replies);

    // Faults added while the device runs, counted from now; and none at all,
    // those of the description too (a motion stuck by one turns on, from
    // where it stands, when the device next hears a request).
    void add_faults(const std::vector<StepperFault>& faults);
    void clear_faults();

private:
    struct Motion {
        bool active = false;
        double start = 0;
        int64_t from = 0;
        int direction = 1;
        int64_t steps = 0;
        bool homing = false;
        bool stalled = false;  // the motor sticks: no step is ever done
    };

    size_t request_length(uint16_t word, const uint8_t* data, size_t available) const;
    void serve(const uint8_t* request, size_t length, double now, SerialReply& reply);
    void apply_faults(uint16_t word, double now, SerialReply& reply);

    int64_t done_steps(double now) const;
    void settle(double now);
    int64_t position(double now) const;
    int64_t remaining(double now) const;
    // Starts a motion from where the motor is now (a running one stops).
    // The simulated time it ends.
    double move(double now, int direction, int64_t steps, bool homing);
    double home(double now);
    double go_to_slot(double now, uint32_t slot);
    double step(double now, int direction, int64_t steps);

    int64_t turn() const;            // a wheel's steps for one turn
    int64_t angle(int64_t p) const;  // within the turn, from the index
    int64_t slot_angle(uint32_t slot) const;
    int32_t slot_at(int64_t p) const;   // the slot in the beam, -1 between
    int64_t counter(double now) const;  // what the device reports as position
    uint8_t status(double now) const;
    std::vector<uint8_t> temperature(uint32_t channel) const;
    void publish(double now);

    StepperConfig c_;
    std::shared_ptr<World> world_;
    std::vector<uint8_t> pending_;  // the start of a request still coming
    std::vector<uint32_t> fault_seen_;
    bool unstick_ = false;  // the faults are gone: a stuck motion goes on
    int64_t resting_ = 0;   // mechanical position while no motion runs
    int64_t base_ = 0;      // where the counter counts from (a wheel's index once homed)
    Motion motion_;
};

}  // namespace sim
