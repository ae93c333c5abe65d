// A device that answers the library from a recording, at no cost of its own
// but the copy of the recorded bytes into the library's buffer: so that a
// benchmark measures the library alone, without the simulated camera's
// work (its exposure, its rendering, its readout order, its locks).
//
// It stands in front of the simulator's router (only devices opened while it
// stands are seen through it).  While recording, every device control
// request goes through to the simulated device and is kept with what it
// answered; while replaying, the same requests in the same order get the
// same answers from memory, over and over: a benchmark records one frame
// (from its exposure to its last row) and then downloads it as often as it
// likes.  A request that is not the recorded one fails, and is counted.
#pragma once

#include <cstddef>

class ReplayDevice {
public:
    ReplayDevice();   // stands in front of the current router
    ~ReplayDevice();  // the previous router serves again
    ReplayDevice(const ReplayDevice&) = delete;
    ReplayDevice& operator=(const ReplayDevice&) = delete;

    // From now on requests reach the simulated device and are recorded
    // (anything recorded before is forgotten).
    void record();
    // From now on the recorded requests are answered from memory, from the
    // first on, starting again after the last.
    void replay();
    // Recorded requests, and requests that did not match the recording.
    size_t recorded() const;
    size_t mismatches() const;
    // Real seconds spent answering from memory since replay() (the copies
    // of the answers, and the comparison of each request with the
    // recorded one): the device's share of a measured download.
    double seconds() const;
};
