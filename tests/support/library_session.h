// One library session for a test: the library attached, the log captured,
// the machine-wide settings private to the test, simulated devices when the
// test describes some; afterwards every device the test left open is closed
// and the library detached.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/environment.h"
#include "support/log_capture.h"
#include "support/simulated_devices.h"

class LibrarySession : public ::testing::Test {
protected:
    // Attaches and notes the allocations standing before the test.
    void SetUp() override;
    // Closes what the test left open, checks that no simulated device file
    // stays open, detaches, and ends the simulation.
    void TearDown() override;

    // Replaces the simulated devices with those of a JSON description.
    void simulate(const std::string& description);
    // Ends the simulation (the operating system's devices are used again).
    void stop_simulating() { devices_.reset(); }

    // Nothing of a device stays behind: every slot empty, no simulated device
    // file open, and the allocations back to what they were at SetUp (or at
    // the last note_allocations()).
    void expect_nothing_left() const;
    void note_allocations();

    MachineSettings settings;  // no overscan key unless a test writes one
    LogCapture log;

private:
    std::unique_ptr<SimulatedDevices> devices_;
    uint32_t allocations_ = 0;
};
