// One simulated USB device: what the USB kernel driver would tell about it
// (descriptor, strings, service name, path) and how its requests are served,
// faults included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/bus/clock.h"
#include "sim/bus/usb_model.h"

namespace sim {

// A fault applies to the requests number `after` .. `after + count - 1` of
// its kind (counted from 0 since the device was described); count 0 means
// every request from `after` on.
struct UsbFault {
    enum class On { bulk_in, bulk_out, descriptor, string } on;
    enum class Kind { short_transfer, fail, unplug, mute, end_stream, delay } kind;
    uint32_t after = 0;
    uint32_t count = 1;
    uint32_t deliver = 0;  // short_transfer: at most this many bytes move
    uint32_t status = 0;   // short_transfer: the URB status reported after it
    double delay = 0;      // delay (bulk_in): simulated seconds the data come late
};

// The device is plugged in (true) or unplugged (false) once simulated time
// reaches `at`.
struct PlugEvent {
    double at = 0;
    bool plugged = true;
};

struct UsbIdentity {
    std::string name;     // kernel-driver device name ("zebcam0"), may be empty
    std::string service;  // driver service name
    uint16_t vendor_id = 0xC0EC;
    uint16_t product_id = 0;
    uint16_t release = 0x0100;
    uint8_t serial_index = 0;
    std::string serial;
};

class UsbDevice {
public:
    // Makes the device's model as it is at power-on: when the device is
    // described, and again each time it is plugged in after an unplug.
    using ModelMaker = std::function<std::unique_ptr<UsbModel>()>;
    UsbDevice(UsbIdentity identity, ModelMaker make_model, std::vector<UsbFault> faults,
              std::vector<PlugEvent> plug_events, int bus_index, std::shared_ptr<Clock> clock);

    const UsbIdentity& identity() const { return identity_; }
    const std::string& path() const { return path_; }  // the device interface path
    // Whether the device is plugged in now (the plug events whose time has
    // come are applied first).
    bool plugged();
    // Counts the times the device has been plugged in.  A device file opened
    // while it was plugged in reaches it only while it stays so: once it has
    // been unplugged, the file answers every request with
    // error_device_not_connected, even after the device is back (as a
    // removed device's handle does); the device must be opened again.
    uint64_t plugging();

    // Unplugs the device or plugs it in: now, or when simulated time reaches
    // `at`.  Plugged in again, it starts as at power-on (its model made
    // anew); its fault counts go on.  Anything waiting for the device's
    // reply learns of an unplug at once.
    void set_plugged(bool plugged, std::optional<double> at = std::nullopt);

    // One kernel-driver control request on a file opened at `plugging`;
    // false with the thread's last error set.
    bool control(uint64_t plugging, uint32_t code, const void* input, uint32_t input_size,
                 void* output, uint32_t output_size, uint32_t* returned);

    // Faults added while the device runs, their requests counted from now;
    // and none at all, those of the description too.
    void add_faults(std::vector<UsbFault> faults);
    void clear_faults();
    // Changes the model while no request is served.
    void change_model(const std::function<void(UsbModel&)>& change);

private:
    // Applies the plug events whose time has come.
    void apply_due_events_locked();
    void change_plug_locked(bool plugged);
    bool reachable_locked(uint64_t plugging) const;
    const UsbFault* fault_for(UsbFault::On on, uint32_t index) const;
    // A bulk read waits here for a reply its model promises, at most the
    // request's time-out, without holding the device.  The time-out is
    // counted on the simulator's clock, as everything the simulated driver
    // and its devices do (on the manual clock, which only a test moves, the
    // driver waits as long in real time).  An unplug ends the wait.
    void wait_for_reply(uint64_t plugging, const void* input, uint32_t input_size);
    // How a wait for a simulated moment ended.
    enum class Wait { came, timed_out, unplugged };
    // Waits until the simulated moment `due`, at most until the request's
    // time-out, `timeout_ms` on the simulator's clock from `start`; ended
    // early when the device is no longer reachable from a file opened at
    // `plugging`, and looking again at each plug event due before.
    Wait wait_until(uint64_t plugging, double due, double start, uint32_t timeout_ms);
    // A bulk read whose data the device sends late (a delay fault): false
    // when they come after the request's time-out, which the read then
    // fails with.  An unplug meanwhile lets the read go on to fail as the
    // device's absence.
    bool late_data_in_time(uint64_t plugging, const void* input, uint32_t input_size);
    bool bulk(bool in, const void* input, uint32_t input_size, uint8_t* data, uint32_t size,
              uint32_t* returned);

    UsbIdentity identity_;
    ModelMaker make_model_;
    std::vector<UsbFault> faults_;
    std::shared_ptr<Clock> clock_;
    std::string path_;
    zp::Mutex mutex_;
    std::unique_ptr<UsbModel> model_;
    std::vector<PlugEvent> plug_events_;  // not yet applied, in time order
    bool plugged_ = true;
    uint64_t plugging_ = 1;
    uint32_t urb_status_ = 0;
    uint32_t counts_[4] = {};  // requests so far, by UsbFault::On
};

}  // namespace sim
