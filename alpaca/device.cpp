/*
 * Implements what every served device shares: a table from lower-case member names to handlers,
 * which get() and put() look up, and the connection, which is opened and closed only on the
 * device's own thread. Connect and Disconnect either wait for that thread (set_connected, up to
 * device_timeout) or post the work and return at once, with connecting_ raised until it ends.
 * Derived devices reach the library through on_device. They report results through failure() and
 * answered(), which together log a device that stops answering once, until it answers again.
 */
#include "alpaca/device.h"

#include "alpaca/log.h"
#include "alpaca/utc_time.h"

namespace alpaca {

Device::Device(Identity identity, Settings& settings)
    : settings_(settings), identity_(std::move(identity)), thread_(std::make_unique<DeviceThread>())
{
    // Builds a getter that answers the same text every time; the text is captured by value when
    // the table is filled in.
    auto text = [](std::string s) { return [s](const Parameters&) { return Outcome::of(s); }; };
    getters_["connected"] = [this](const Parameters& p) { return connected(p); };
    getters_["connecting"] = [this](const Parameters&) {
        std::lock_guard<std::mutex> lock(mutex_);
        return Outcome::of(connecting_);
    };
    // Name is the model followed by the label, or the label alone when no model is known; it is
    // fixed at construction.
    getters_["name"] = text(identity_.model.empty() ? label() : identity_.model + " " + label());
    getters_["description"] = [this](const Parameters&) { return Outcome::of(description()); };
    getters_["driverinfo"] = text(
        "zeb-alpaca: libzeb's cameras, filter wheels and focusers for Alpaca clients (libzeb " +
        std::string(ZEB_ALPACA_VERSION) + ")");
    getters_["driverversion"] = text(ZEB_ALPACA_VERSION);
    getters_["interfaceversion"] = [this](const Parameters&) {
        return Outcome::of(interface_version());
    };
    getters_["supportedactions"] = [](const Parameters&) {
        return Outcome::of(nlohmann::json::array());
    };
    // DeviceState refuses when not connected; the derived device's items come from state_items().
    getters_["devicestate"] = [this](const Parameters& p) { return device_state(p); };
    putters_["connected"] = [this](const Parameters& p) { return put_connected(p); };
    // Connect and Disconnect return before the work is done; clients watch Connecting until it
    // drops back to false.
    putters_["connect"] = [this](const Parameters& p) { return connect_async(p); };
    putters_["disconnect"] = [this](const Parameters& p) { return disconnect_async(p); };
    // No device-specific actions or raw commands.
    auto none = [](const char* what) {
        return [what](const Parameters&) {
            return Outcome::fail(not_implemented, std::string(what) + " is not implemented");
        };
    };
    // Action gets its own error code and echoes the action asked for, or an empty name when the
    // parameter is missing.
    putters_["action"] = [](const Parameters& p) {
        return Outcome::fail(action_not_implemented,
                             "no action '" + p.text("Action").value_or("") + "': there are none");
    };
    putters_["commandblind"] = none("CommandBlind");
    putters_["commandbool"] = none("CommandBool");
    putters_["commandstring"] = none("CommandString");
}

// Derived destructors call shutdown first so that the virtual on_close still reaches the derived
// device; from here it would reach only the base version.
Device::~Device() { shutdown(); }

void Device::shutdown()
{
    // A second call finds thread_ already reset and does nothing, so the base and derived
    // destructors may both call it.
    if (!thread_)
        return;
    // The disconnect is queued behind any work already posted, and resetting the thread runs the
    // queue and joins it, so the handle is closed before shutdown returns.
    thread_->post([this] { disconnect_now(); });
    thread_.reset();  // runs what is queued, then ends
}

std::string Device::description() const
{
    std::string d = identity_.model.empty() ? "" : identity_.model + " ";
    // Any kind other than camera or filter wheel is described as a focuser.
    d += std::string(kind() == Kind::camera         ? "camera"
                     : kind() == Kind::filter_wheel ? "filter wheel"
                                                    : "focuser") +
         " " + label();
    if (!identity_.serial.empty())
        d += " (serial number " + identity_.serial + ")";
    return d;
}

std::optional<Outcome> Device::get(const std::string& member, const Parameters& p)
{
    const auto found = getters_.find(member);
    // Nothing, rather than an error, lets the caller tell an unknown member apart from one that
    // failed.
    if (found == getters_.end())
        return std::nullopt;
    return found->second(p);
}

std::optional<Outcome> Device::put(const std::string& member, const Parameters& p)
{
    const auto found = putters_.find(member);
    if (found == putters_.end())
        return std::nullopt;
    return found->second(p);
}

bool Device::has_member(const std::string& member) const
{
    return getters_.count(member) || putters_.count(member);
}

zeb_handle Device::handle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Gives -1 whenever not connected, so work posted before a disconnect finds no handle rather
    // than a closed one.
    return connected_ ? handle_ : -1;
}

bool Device::is_connected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

Outcome Device::connected(const Parameters&)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Outcome::of(connected_);
}

Outcome Device::put_connected(const Parameters& p)
{
    return set_connected(p.required_bool("Connected"));
}

Outcome Device::set_connected(bool on)
{
    // A connect or disconnect queued ahead of this one runs first; this call then finds the state
    // it left.
    auto r = thread_->call<Outcome>(
        [this, on] {
            if (on)
                return connect_now();
            disconnect_now();
            return Outcome::done();
        },
        device_timeout);
    // No result means the work did not run in time; it is dropped if it had not started, but work
    // already running goes on and still changes the connection.
    if (!r)
        return Outcome::fail(library_base, label() + " did not " + (on ? "connect" : "disconnect") +
                                               " within " + std::to_string(device_timeout.count()) +
                                               " s");
    return *r;
}

Outcome Device::connect_async(const Parameters&)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Already connected: nothing to do, and Connecting stays false.
        if (connected_)
            return Outcome::done();
        // Raised before the work is queued, so a client that reads Connecting right after this
        // request returns sees true.
        connecting_ = true;
    }
    thread_->post([this] {
        // No caller waits for this result, so a failure reaches only the log and Connected stays
        // false.
        const Outcome o = connect_now();
        if (o.error)
            log_line(o.message);
    });
    return Outcome::done();
}

Outcome Device::disconnect_async(const Parameters&)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_)
            return Outcome::done();
        connecting_ = true;
    }
    thread_->post([this] { disconnect_now(); });
    return Outcome::done();
}

Outcome Device::connect_now()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A connect queued ahead already succeeded; this one only clears Connecting.
        if (connected_) {
            connecting_ = false;
            return Outcome::done();
        }
    }
    zeb_handle handle = -1;
    int error = open_device(identity_, &handle);
    // Starts as "open it"; on_open overwrites it with the step it was on, so the error names what
    // failed.
    std::string doing = "open it";
    if (error == 0) {
        error = on_open(handle, &doing);
        // A device that opens but fails on_open is closed again, so no handle stays open
        // unrecorded.
        if (error)
            ZEBClose(handle);
    }
    // Connecting drops in both outcomes; the handle and connected_ are set together only on
    // success, and failing_ is cleared so the next failure is logged.
    std::lock_guard<std::mutex> lock(mutex_);
    connecting_ = false;
    if (error)
        return library_failure(label(), doing, error);
    handle_ = handle;
    connected_ = true;
    failing_ = false;
    log_line("connected " + description());
    return Outcome::done();
}

void Device::disconnect_now()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_) {
            connecting_ = false;
            return;
        }
    }
    // on_close runs while connected_ is still true, so handle() still gives the live handle to the
    // derived device's closing work.
    on_close();
    ZEBClose(handle_);
    std::lock_guard<std::mutex> lock(mutex_);
    handle_ = -1;
    connected_ = false;
    connecting_ = false;
    log_line("disconnected " + label());
}

Outcome Device::on_device(std::function<Outcome(zeb_handle)> work)
{
    auto r = thread_->call<Outcome>(
        [this, work = std::move(work)] {
            zeb_handle handle = -1;
            {
                // The check and the handle read run on the device thread itself, where every
                // disconnect also runs, so the handle cannot be closed while work uses it.
                std::lock_guard<std::mutex> lock(mutex_);
                if (!connected_)
                    return Outcome::fail(not_connected,
                                         label() + " is not connected: set Connected first");
                handle = handle_;
            }
            return work(handle);
        },
        device_timeout);
    if (!r)
        return Outcome::fail(library_base, label() + " did not answer within " +
                                               std::to_string(device_timeout.count()) + " s");
    return *r;
}

Outcome Device::failure(const std::string& doing, int zeb_error)
{
    Outcome o = library_failure(label(), doing, zeb_error);
    std::lock_guard<std::mutex> lock(mutex_);
    // Only these two library codes mark the device as no longer answering; the first such failure
    // is logged, later ones stay quiet until answered() clears failing_.
    if (!failing_ && (zeb_error == -5 || zeb_error == -19)) {
        failing_ = true;
        log_line(label() + " stopped answering: could not " + doing + ": " +
                 library_error_text(zeb_error) +
                 ". Check its cable and power, then disconnect and connect again.");
    }
    return o;
}

void Device::answered()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Called after a successful library call; logs the recovery only when a failure had been
    // logged.
    if (failing_)
        log_line(label() + " answers again.");
    failing_ = false;
}

Outcome Device::device_state(const Parameters&)
{
    if (!is_connected())
        return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
    nlohmann::json items = state_items();
    // TimeStamp is always appended after the derived device's items.
    items.push_back(
        {{"Name", "TimeStamp"}, {"Value", utc_text(std::chrono::system_clock::now(), true)}});
    return Outcome::of(items);
}

}  // namespace alpaca
