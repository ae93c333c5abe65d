// The simulator: virtual devices behind the platform's device interface.
//
// ZEB_SIM=default gives the built-in devices; any other value is the path of
// a JSON description (docs/simulator.md).  Unset, the operating system's
// devices are used.
#pragma once

#include <optional>
#include <string>

namespace sim {

// The simulator registers itself with the platform layer as its device
// router when the library is loaded; it decides from ZEB_SIM, the first time
// it is asked, whether it is active.

// Replace the simulated devices: "default", or a JSON description.  On error
// the simulation keeps no devices and *error says why.
bool configure(const std::string& description, std::string* error = nullptr);
// Switch simulation off (the operating system's devices are used again).
void disable();

// ---- Time and the world of the current devices (for tests) ----------------
// Without simulated devices these do nothing (and read 0 or nothing).

// Simulated seconds since the devices were described.
double simulated_time();
// Real seconds per simulated second from now on; 0 stops simulated time
// until advance_time() moves it.
void set_time_scale(double scale);
void advance_time(double seconds);
// A quantity the devices share ("zebfoc0.position").
std::optional<double> quantity(const std::string& name);
void set_quantity(const std::string& name, double value);

// ---- Plugging USB devices in and out ---------------------------------------

// Unplugs a USB device (`plugged` false) or plugs it in again: now, or when
// simulated time reaches `at`.  The device is named by its kernel-driver
// name ("zebcam0") or its serial number.  Unplugged, it fails every request
// (error_device_not_connected), is neither enumerated nor opened; plugged in
// again it starts as at power-on, and only files opened from then on reach
// it.  False when there is no such device.
bool set_plugged(const std::string& device, bool plugged, std::optional<double> at = std::nullopt);

// ---- Faults while the devices run (for tests) ------------------------------

// Adds faults to one device of the current description, written as its
// description's "faults" list holds them (docs/simulator.md), but counted
// from now: "after": 0 is the device's next request of its kind.  The
// device is named as the description names it: a USB device by its name
// ("zebcam0"), a serial device by its port ("COM1"), a parallel port by its
// name ("ccdpar0").  A USB wheel's or focuser's faults with "on" are the
// bus's, the others its own (a USB device plugged in again starts afresh
// with its description's own faults).  False, with *error, when there is
// no such device or a fault cannot be read.  The devices of the simulator
// service take them as well as those inside the process.
bool add_faults(const std::string& device, const std::string& faults, std::string* error = nullptr);
// Takes every fault from the device, its description's too: it is healthy
// from its next request on.
void clear_faults(const std::string& device);

// ---- Serial ports ---------------------------------------------------------

// Where the system has pseudo-terminals (Linux), a simulated serial port is
// served behind one, so the system's serial code runs; elsewhere inside the
// process.  Tests can ask for the second way everywhere, for the ports
// opened from then on.
void serve_serial_in_process(bool in_process);
// Waits until every reply of the port's device whose simulated time has
// come is on the line: written to the pseudo-terminal by the thread that
// serves it (inside the process a reply is on the line when its time comes).
// At most `real_ms` milliseconds; false when some are not by then, or there
// is no such port.
bool settle_serial_line(const std::string& port, uint32_t real_ms);
// The near side of the pseudo-terminal standing in for a port ("/dev/pts/3");
// "" when there is none (yet).
std::string serial_pty_path(const std::string& port);

// Device files currently open through the simulator (tests check that
// failures leave none behind).
int open_handles();

}  // namespace sim
