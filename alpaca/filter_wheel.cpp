/*
 * Serves a filter wheel whose moves run in the background on the device thread. put_position
 * checks and sets moving_ under mutex_, then posts the move, and Position reads -1 until the
 * posted move clears moving_. A failed move is kept and handed to the next Position read once.
 * slots_ is set on open and zeroed on close, and serves as the connection test for the cached
 * names and offsets. Those come from the saved settings, or from defaults, and set_filters can
 * replace and save them.
 */
#include "alpaca/filter_wheel.h"

#include "alpaca/log.h"

namespace alpaca {

FilterWheel::FilterWheel(Identity identity, Settings& settings)
    : Device(std::move(identity), settings)
{
    getters_["position"] = [this](const Parameters&) { return position(); };
    getters_["names"] = [this](const Parameters&) {
        std::lock_guard<std::mutex> lock(mutex_);
        // slots_ is 0 while not connected, so cached names need no trip to the device thread.
        if (slots_ == 0)
            return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
        return Outcome::of(names_);
    };
    getters_["focusoffsets"] = [this](const Parameters&) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slots_ == 0)
            return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
        return Outcome::of(offsets_);
    };
    putters_["position"] = [this](const Parameters& p) {
        return put_position(p.required_int("Position"));
    };
}

FilterWheel::~FilterWheel() { shutdown(); }

int FilterWheel::on_open(zeb_handle h, std::string* doing)
{
    int32_t count = 0;
    *doing = "read its number of slots";
    if (int e = ZEBGetFilterCount(h, &count))
        return e;
    // A wheel reporting no slots fails the connection instead of being served empty.
    if (count < 1)
        return ZEB_ERR_IO;
    // A wheel the library has not homed yet does not know its slot, and
    // Position would read -1 for ever: it is sent to slot 0 (homing first),
    // and reads -1 only while it gets there.
    int32_t slot = -1;
    *doing = "read the slot";
    if (int e = ZEBGetFilterPos(h, &slot))
        return e;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_ = count;
        // Set before the connection completes, so Position reads -1 from the very first request
        // while the homing move is pending.
        moving_ = slot < 0;
        move_failure_.reset();
        load_filters();
    }
    if (slot < 0) {
        log_line(label() + ": finding its home, then slot 0");
        // Posted, so the move runs on the device thread after connect_now has stored the handle;
        // handle() is valid by then.
        move_later(0);
    }
    return 0;
}

void FilterWheel::on_close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Zeroing slots_ makes the cached members answer not connected; a move still queued finds
    // handle -1 and is recorded as failed.
    slots_ = 0;
    moving_ = false;
}

void FilterWheel::load_filters()
{
    const nlohmann::json saved = settings_.device(identity().key);
    names_.clear();
    offsets_.clear();
    // Names default to "Filter 1", "Filter 2", … and offsets to 0; a saved entry counts only when
    // present at that index with the right JSON type. With 5 slots and 3 saved names, slots 4 and
    // 5 keep the defaults.
    for (int i = 0; i < slots_; ++i) {
        std::string name = "Filter " + std::to_string(i + 1);
        int offset = 0;
        if (saved.contains("names") && saved["names"].is_array() &&
            size_t(i) < saved["names"].size() && saved["names"][size_t(i)].is_string())
            name = saved["names"][size_t(i)].get<std::string>();
        if (saved.contains("offsets") && saved["offsets"].is_array() &&
            size_t(i) < saved["offsets"].size() && saved["offsets"][size_t(i)].is_number_integer())
            offset = saved["offsets"][size_t(i)].get<int>();
        names_.push_back(name);
        offsets_.push_back(offset);
    }
}

Outcome FilterWheel::position()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (moving_)
            return Outcome::of(-1);
        // Reported once: the read that returns the failure clears it, and the next read asks the
        // wheel again.
        if (move_failure_) {
            Outcome o = *move_failure_;
            move_failure_.reset();
            return o;
        }
    }
    return on_device([this](zeb_handle h) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked again on the thread, since a put may have started a move after the first
            // check.
            if (moving_)  // a move asked for meanwhile
                return Outcome::of(-1);
        }
        int32_t slot = -1;
        if (int e = ZEBGetFilterPos(h, &slot))
            return failure("read the slot", e);
        answered();
        // A wheel that has not found where it stands yet reports below 0.
        return Outcome::of(slot >= 0 ? slot : -1);
    });
}

Outcome FilterWheel::put_position(int32_t slot)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slots_ == 0)
            return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
        // With 5 slots, 0 to 4 are accepted and 5 is refused.
        if (slot < 0 || slot >= slots_)
            return Outcome::fail(invalid_value, "slot " + std::to_string(slot) +
                                                    " is not one of the wheel's 0 to " +
                                                    std::to_string(slots_ - 1));
        // One move at a time; a second request is refused rather than queued.
        if (moving_)
            return Outcome::fail(invalid_operation,
                                 label() + " is moving: wait until Position " + "shows a slot");
        moving_ = true;
        target_ = slot;
        move_failure_.reset();
    }
    // The move is the wheel thread's; this request returns at once.
    move_later(slot);
    return Outcome::done();
}

void FilterWheel::move_later(int slot)
{
    thread().post([this, slot] {
        zeb_handle h = handle();
        // A wheel disconnected before the move ran gives handle -1, so the move is recorded as
        // failed without calling the library.
        const int e = h == -1 ? ZEB_ERR_NO_DEVICE : ZEBSetFilterPos(h, slot);
        std::optional<Outcome> failed;
        if (e)
            failed = failure("reach slot " + std::to_string(slot), e);
        else
            answered();
        // moving_ and the failure change together under the lock, so a Position read sees either
        // the move under way or its outcome.
        std::lock_guard<std::mutex> lock(mutex_);
        moving_ = false;
        move_failure_ = failed;
        log_line(label() + (e ? ": the move to slot " + std::to_string(slot) + " failed"
                              : ": at slot " + std::to_string(slot)));
    });
}

Outcome FilterWheel::set_filters(const std::vector<std::string>& names,
                                 const std::vector<int>& offsets)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slots_ == 0)
            return Outcome::fail(not_connected, label() + " is not connected: connect it first");
        if (names.size() != size_t(slots_) || offsets.size() != size_t(slots_))
            return Outcome::fail(invalid_value, "give a name and an offset for each of the " +
                                                    std::to_string(slots_) + " slots");
        for (const auto& n : names) {
            // Names must be non-empty, at most longest_name bytes, and free of control characters
            // and DEL; bytes above 0x7F pass, so UTF-8 names are accepted.
            if (n.empty() || n.size() > longest_name)
                return Outcome::fail(invalid_value, "a filter name has 1 to 32 characters");
            for (unsigned char c : n)
                if (c < 0x20 || c == 0x7F)
                    return Outcome::fail(invalid_value, "a filter name has no control characters");
        }
        for (int o : offsets)
            if (o < -1000000 || o > 1000000)
                return Outcome::fail(invalid_value, "a focus offset is within -1000000 to 1000000");
        // The cache changes only after every check has passed, so a rejected call leaves names and
        // offsets as they were.
        names_ = names;
        offsets_ = offsets;
    }
    // The device's saved entry is read and rewritten outside mutex_, keeping any other keys stored
    // for it.
    nlohmann::json saved = settings_.device(identity().key);
    saved["names"] = names;
    saved["offsets"] = offsets;
    settings_.set_device(identity().key, saved);
    std::string problem;
    // A failed save is reported, but the new names and offsets are already in use.
    if (!settings_.save(&problem))
        return Outcome::fail(library_base,
                             "could not save the settings in " + settings_.path() + ": " + problem);
    log_line(label() + ": filter names and offsets changed");
    return Outcome::done();
}

FilterWheel::Status FilterWheel::status()
{
    Status s;
    s.connected = is_connected();
    if (s.connected) {
        // Called before mutex_ is taken here, because position() locks mutex_ itself and may wait
        // on the device thread.
        const Outcome p = position();
        if (p.error == 0)
            s.position = p.value.get<int>();
        else
            s.problem = p.message;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    s.moving = moving_;
    s.slots = slots_;
    s.names = names_;
    s.offsets = offsets_;
    return s;
}

nlohmann::json FilterWheel::state_items()
{
    nlohmann::json items = nlohmann::json::array();
    const Outcome p = position();
    // When Position fails the item is left out rather than failing the whole DeviceState.
    if (p.error == 0)
        items.push_back({{"Name", "Position"}, {"Value", p.value}});
    return items;
}

}  // namespace alpaca
