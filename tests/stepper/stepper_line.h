// A simulated filter wheel or focuser behind the library, on each line it
// can sit on: the USB bus, a serial port behind a pseudo-terminal (Linux:
// the termios code runs), a serial port served inside the process (what
// Windows has).  Tests describe the device's "wheel" or "focuser" object
// and drive it through the public API.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"
#include "support/library_session.h"

enum class Line { usb, serial_pty, serial_in_process };

std::string line_name(const ::testing::TestParamInfo<Line>& info);

// The lines a test runs on here: the pseudo-terminal where the system has
// them.
std::vector<Line> every_line();

// Real seconds since a reading of zp::perf_counter().
double seconds_since(int64_t start);

class StepperLine : public LibrarySession, public ::testing::WithParamInterface<Line> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool usb() const { return GetParam() == Line::usb; }
    // "wheel" or "focuser".
    static uint32_t type_of(const std::string& kind);
    // The whole description: the device with `body` as its kind's object.
    std::string describe(const std::string& kind, const std::string& body,
                         double time_scale = 0.001, uint32_t baud = 19200) const;
    // The name the device is opened by ("zebfil0", "\\?\COM1") and the name
    // it publishes its quantities under ("zebfil0", "COM1").
    std::string device_name(const std::string& kind) const;
    std::string published(const std::string& kind, const std::string& quantity) const;
    zeb_domain domain(const std::string& kind) const;

    // Describes the device and opens it under its name and domain, keeping
    // what the open logged; the handle goes to *h when it opens.
    int try_open(const std::string& kind, const std::string& body, zeb_handle* h = nullptr,
                 double time_scale = 0.001);
    // Describes the device and opens it; the log starts empty afterwards.
    zeb_handle open(const std::string& kind, const std::string& body, double time_scale = 0.001);

    // Where the motor is, by ZEBGetStepperPosition (which must succeed).
    int32_t position(zeb_handle h) const;

    // The requests written since the log was last cleared, as their first
    // word in hex, with "/N" after it when N bytes other than 2 went
    // ("9fff", "6000/4").
    std::vector<std::string> sent() const;
    // Only those whose word starts with one of the hex digits ("9a": steps).
    std::vector<std::string> sent(const std::string& first_digits) const;
    // The messages of the log since it was cleared that say so, in order.
    bool logged_in_order(const std::vector<std::string>& messages) const;
};
