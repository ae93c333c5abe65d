/*
 * Answers a focuser's Alpaca members from getter and putter tables filled in the constructor.
 * extent_ doubles as the connected flag: on_open sets it from the device, on_close puts it back to
 * 0, and the constant getters and move refuse while it is 0, reading it under mutex_. Position,
 * IsMoving and Temperature ask the device on every read through on_device. move starts a relative
 * step from the position it reads first. status and state_items gather those same reads.
 */
#include "alpaca/focuser.h"

#include "alpaca/log.h"

namespace alpaca {

Focuser::Focuser(Identity identity, Settings& settings) : Device(std::move(identity), settings)
{
    // Wraps a reader into a getter that answers not connected while extent_ is 0, so even
    // constants such as Absolute wait for a connection. The reader runs with mutex_ held and must
    // not lock it again.
    auto value = [this](auto read) {
        return [this, read](const Parameters&) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (extent_ == 0)
                return not_connected_outcome();
            return Outcome::of(read());
        };
    };
    getters_["absolute"] = value([] { return true; });
    getters_["maxstep"] = value([this] { return extent_; });
    // One move may go from one end to the other.
    getters_["maxincrement"] = value([this] { return extent_; });
    getters_["tempcompavailable"] = value([] { return false; });
    getters_["tempcomp"] = value([] { return false; });
    getters_["position"] = [this](const Parameters&) { return position(); };
    getters_["ismoving"] = [this](const Parameters&) { return is_moving(); };
    getters_["temperature"] = [this](const Parameters&) { return temperature(); };
    getters_["stepsize"] = [](const Parameters&) {
        return Outcome::fail(not_implemented,
                             "stepsize is not implemented: libzeb's focusers do not tell it");
    };
    putters_["move"] = [this](const Parameters& p) { return move(p.required_int("Position")); };
    putters_["halt"] = [](const Parameters&) {
        return Outcome::fail(not_implemented,
                             "halt is not implemented: libzeb has no call that stops a move");
    };
    // required_bool runs first, so a missing or malformed TempComp is a BadRequest (HTTP 400)
    // rather than not_implemented.
    putters_["tempcomp"] = [](const Parameters& p) {
        p.required_bool("TempComp");
        return Outcome::fail(not_implemented, "the focuser has no temperature compensation");
    };
}

Focuser::~Focuser() { shutdown(); }

Outcome Focuser::not_connected_outcome() const
{
    return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
}

// Each step sets *doing before its call, so a nonzero return leaves it naming the step that
// failed. An extent of 0 or less fails the open, which keeps extent_ nonzero whenever the focuser
// is connected. A failed temperature read does not fail the open; it only records that there is no
// sensor.
int Focuser::on_open(zeb_handle h, std::string* doing)
{
    int32_t extent = 0;
    *doing = "read its extent";
    if (int e = ZEBGetFocuserExtent(h, &extent))
        return e;
    if (extent <= 0)
        return ZEB_ERR_IO;
    int32_t position = 0;
    *doing = "read its position";
    if (int e = ZEBGetStepperPosition(h, &position))
        return e;
    double degrees = 0;
    const bool temperature = ZEBReadTemperature(h, ZEB_TEMPERATURE_PRIMARY, &degrees) == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    extent_ = extent;
    has_temperature_ = temperature;
    return 0;
}

// With extent_ at 0, the value getters and move answer not connected.
void Focuser::on_close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    extent_ = 0;
}

Outcome Focuser::position()
{
    return on_device([this](zeb_handle h) {
        int32_t position = 0;
        if (int e = ZEBGetStepperPosition(h, &position))
            return failure("read its position", e);
        answered();
        return Outcome::of(position);
    });
}

Outcome Focuser::is_moving()
{
    return on_device([this](zeb_handle h) {
        int32_t steps = 0;
        if (int e = ZEBGetStepsRemaining(h, &steps))
            return failure("read the steps remaining", e);
        answered();
        return Outcome::of(steps != 0);
    });
}

// The sensor check holds only while connected, because has_temperature_ keeps its value after a
// close; otherwise the request goes on to on_device.
Outcome Focuser::temperature()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (extent_ != 0 && !has_temperature_)
            return Outcome::fail(not_implemented, label() + " has no temperature sensor");
    }
    return on_device([this](zeb_handle h) {
        double degrees = 0;
        if (int e = ZEBReadTemperature(h, ZEB_TEMPERATURE_PRIMARY, &degrees))
            return failure("read the temperature", e);
        answered();
        return Outcome::of(degrees);
    });
}

// Targets from 0 to extent_ inclusive are taken: with an extent of 10000, 10001 is invalid_value.
// The library is given a count relative to the position just read, so a move from 4000 to 3500 is
// -500. A target equal to the position starts nothing, yet still answers done.
Outcome Focuser::move(int32_t target)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (extent_ == 0)
            return not_connected_outcome();
        if (target < 0 || target > extent_)
            return Outcome::fail(invalid_value, "position " + std::to_string(target) +
                                                    " is beyond the focuser's 0 to " +
                                                    std::to_string(extent_));
    }
    return on_device([this, target](zeb_handle h) {
        int32_t steps = 0, position = 0;
        if (int e = ZEBGetStepsRemaining(h, &steps))
            return failure("read the steps remaining", e);
        if (steps != 0)
            return Outcome::fail(invalid_operation,
                                 label() + " is moving: wait until IsMoving is false");
        if (int e = ZEBGetStepperPosition(h, &position))
            return failure("read its position", e);
        if (target != position) {
            // The focuser steps on its own; this returns at once.
            if (int e = ZEBStepMotorAsync(h, target - position))
                return failure("start the move", e);
        }
        answered();
        log_line(label() + ": moving from " + std::to_string(position) + " to " +
                 std::to_string(target));
        return Outcome::done();
    });
}

// Each member is read on its own, so the fields may come from different moments. A position
// failure's message becomes problem; a failed IsMoving reads as not moving; a failed temperature
// is left empty.
Focuser::Status Focuser::status()
{
    Status s;
    s.connected = is_connected();
    if (!s.connected)
        return s;
    const Outcome p = position();
    if (p.error == 0)
        s.position = p.value.get<int32_t>();
    else
        s.problem = p.message;
    const Outcome m = is_moving();
    s.moving = m.error == 0 && m.value.get<bool>();
    const Outcome t = temperature();
    if (t.error == 0)
        s.temperature = t.value.get<double>();
    std::lock_guard<std::mutex> lock(mutex_);
    s.extent = extent_;
    return s;
}

// Only members read without error are listed. has_temperature_ is copied and the lock released
// before temperature(), which locks mutex_ itself; holding the lock across that call would
// deadlock.
nlohmann::json Focuser::state_items()
{
    nlohmann::json items = nlohmann::json::array();
    auto add = [&](const char* name, const Outcome& o) {
        if (o.error == 0)
            items.push_back({{"Name", name}, {"Value", o.value}});
    };
    add("IsMoving", is_moving());
    add("Position", position());
    bool temperature_known;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        temperature_known = has_temperature_;
    }
    if (temperature_known)
        add("Temperature", temperature());
    return items;
}

}  // namespace alpaca
