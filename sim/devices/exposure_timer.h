// One exposure of a simulated camera on the simulator's clock: waiting for
// its trigger, exposing, being read out, then ready to be downloaded.
#pragma once

#include <cstdint>

namespace sim {

class ExposureTimer {
public:
    enum class State { idle, waiting, exposing, reading, ready };

    // An exposure of `seconds` (then `readout` seconds of reading) from
    // `now`, or from the trigger when it waits for one.
    void start(double now, double seconds, double readout, bool wait_for_trigger);
    void trigger(double now);  // a waiting exposure starts now
    void end(double now);      // an exposing one ends now
    void stop();               // nothing is exposed any more
    void downloaded();         // the image has been taken: idle again

    State state(double now) const;
    // Milliseconds of exposure still to go (all of it while waiting).
    uint32_t remaining_ms(double now) const;
    // The camera's status word: the state, and bit 31 once the image is ready.
    uint32_t status_word(double now) const;
    // How long the sensor was exposed (or has been so far).
    double exposed_seconds(double now) const;

private:
    enum class Phase { idle, waiting, running } phase_ = Phase::idle;
    double seconds_ = 0, readout_ = 0;
    double start_ = 0, end_ = 0;
};

}  // namespace sim
