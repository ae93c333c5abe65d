// What every served device has: its identity, the connection (the library
// handle is opened on Connect and closed on Disconnect), the thread that
// alone calls the library on its handle, the members all Alpaca devices
// share, and its failures told once in the log until it answers again.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "alpaca/device_thread.h"
#include "alpaca/inventory.h"
#include "alpaca/outcome.h"
#include "alpaca/parameters.h"
#include "alpaca/settings.h"

namespace alpaca {

class Device {
public:
    Device(Identity identity, Settings& settings);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const Identity& identity() const { return identity_; }
    Kind kind() const { return identity_.kind; }

    // A member by its lower-case name, for GET or PUT.  Nothing when the
    // device has no such member for that verb.
    std::optional<Outcome> get(const std::string& member, const Parameters& p);
    std::optional<Outcome> put(const std::string& member, const Parameters& p);
    // Whether the member exists for the other verb (a request with the
    // wrong verb is malformed).
    bool has_member(const std::string& member) const;

    bool is_connected() const;
    // The connection, synchronously, as the setup page and PUT Connected do.
    Outcome set_connected(bool on);
    // Closes the device (ending what runs on it) and stops its thread.
    // Called before the device is destroyed.
    void shutdown();

    // "ZC-3200 camera zebcam0 (serial number ZC10-0001)"
    std::string description() const;

protected:
    using Member = std::function<Outcome(const Parameters&)>;
    // Derived devices add their members to these (lower-case names).
    std::map<std::string, Member> getters_, putters_;

    // After ZEBOpen, on the device thread: learn what the device can do.
    // 0, or the library's error and what was being done in *doing.
    virtual int on_open(zeb_handle handle, std::string* doing) = 0;
    // Before ZEBClose, on the device thread: end what runs.
    virtual void on_close() {}
    virtual int interface_version() const = 0;
    // The DeviceState list: {"Name": ..., "Value": ...} items.
    virtual nlohmann::json state_items() = 0;

    // Runs `work` on the device thread with the open handle; 0x407 when
    // not connected, a clear error when the device does not get to it in
    // time.
    Outcome on_device(std::function<Outcome(zeb_handle)> work);
    // The device's thread, for work that goes on by itself.
    DeviceThread& thread() { return *thread_; }
    // The open handle, or -1 (on the device thread).
    zeb_handle handle() const;

    // A library failure of this device, told once in the log until it
    // answers again.
    Outcome failure(const std::string& doing, int zeb_error);
    void answered();
    // "zebcam0"
    std::string label() const { return identity_.short_name(); }

    Settings& settings_;
    mutable std::mutex mutex_;  // the cached state of derived devices too

private:
    Outcome connect_now();
    void disconnect_now();
    Outcome connected(const Parameters&);
    Outcome put_connected(const Parameters&);
    Outcome connect_async(const Parameters&);
    Outcome disconnect_async(const Parameters&);
    Outcome device_state(const Parameters&);

    const Identity identity_;
    std::unique_ptr<DeviceThread> thread_;
    zeb_handle handle_ = -1;  // used on the device thread only
    bool connected_ = false, connecting_ = false;
    bool failing_ = false;  // a failure was told and the device has not answered since
};

// How long a request waits for its turn on the device.
constexpr std::chrono::seconds device_timeout{20};

}  // namespace alpaca
