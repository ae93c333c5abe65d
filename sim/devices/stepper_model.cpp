/*
 * Simulates a wheel or focuser motor behind a 16-bit word protocol. hear() buffers incoming bytes,
 * splits them into 2- or 4-byte requests, has serve() build each reply and then lets
 * apply_faults() change it. The position is never stepped forward: it is computed from the current
 * motion's start time, rate and step count, and settle() folds a finished motion into resting_. A
 * wheel's positions are taken modulo one turn (the sum of slot_steps) and its slots are matched by
 * angle; a focuser's are clamped to 0..extent. publish() writes the position, and a wheel's slot,
 * to the world after each batch.
 */
#include "sim/devices/stepper_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "libzeb/contract/stepper_protocol.h"

namespace sim {

namespace {

// The external probe's converter reads this when nothing is plugged in.
constexpr int16_t unplugged_reading = -32768;

// Most significant byte first; only the low 16 bits of v are sent.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v);
}

// Gives 0..m-1 even for negative a, e.g. modulo(-3, 10) is 7; gives 0 when m is not positive, so a
// wheel with no slots always has angle 0.
int64_t modulo(int64_t a, int64_t m) { return m > 0 ? ((a % m) + m) % m : 0; }

}  // namespace

// base_ is the start for a wheel, so its counter reads 0 there; a focuser's base is 0, so its
// counter is its absolute position.
Stepper::Stepper(StepperConfig config, std::shared_ptr<World> world)
    : c_(std::move(config)), world_(std::move(world)), fault_seen_(c_.faults.size(), 0),
      resting_(c_.start), base_(c_.focuser ? 0 : c_.start)
{
    publish(0);
}

void Stepper::hear(const uint8_t* data, size_t size, double now, std::vector<SerialReply>& replies)
{
    // A motor freed of its fault turns the steps it has left from now on.
    if (unstick_ && motion_.stalled) {
        motion_.start = now;
        motion_.stalled = false;
    }
    // Cleared in every case, so clear_faults() frees a stall only on the next batch heard.
    unstick_ = false;
    // Bytes left from an earlier call stay in pending_, so a request split across writes is served
    // once its second byte arrives.
    pending_.insert(pending_.end(), data, data + size);
    size_t at = 0;
    // A lone trailing byte waits for the next call.
    while (pending_.size() - at >= 2) {
        const uint8_t* request = pending_.data() + at;
        const uint16_t word = uint16_t(request[0] << 8 | request[1]);
        const size_t length = request_length(word, request, pending_.size() - at);
        // The reply is due now unless serve() or a fault moves its time.
        SerialReply reply{now, {}};
        serve(request, length, now, reply);
        apply_faults(word, now, reply);
        // An empty reply (a request not understood, or a silent fault) sends nothing.
        if (!reply.bytes.empty())
            replies.push_back(std::move(reply));
        at += length;
    }
    // Consumed requests are erased only after the loop, so the request pointers into pending_ stay
    // valid while it runs.
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(at));
    publish(now);
}

// Firmware from 0x40 on also knows 4-byte forms of three requests: the word
// and two zero bytes.  Which form came is told by what the host wrote in one
// go (a 2-byte form is followed by nothing, or by another request, never by
// two zero bytes).
size_t Stepper::request_length(uint16_t word, const uint8_t* data, size_t available) const
{
    // The old-fashioned firmware revision is excluded even when its low byte qualifies.
    const bool wide = (c_.firmware & 0xFF) >= ZEB_STEPPER_WIDE_FW_LOW &&
                      c_.firmware != ZEB_STEPPER_OLD_FASHIONED_FWREV;
    if (wide &&
        (word == ZEB_STEPPER_GET_POS || word == ZEB_STEPPER_GET_REMAINING ||
         word == ZEB_STEPPER_GET_EXTENT) &&
        available >= 4 && data[2] == 0 && data[3] == 0)
        return 4;
    return 2;
}

void Stepper::serve(const uint8_t* request, size_t length, double now, SerialReply& reply)
{
    // A motion that has already finished is folded in first, so every reply below sees the motor
    // at rest.
    settle(now);
    const uint16_t word = uint16_t(request[0] << 8 | request[1]);
    const uint16_t parameter = word & ZEB_STEPPER_PARAMETER_MASK;
    std::vector<uint8_t>& out = reply.bytes;
    switch (word & ZEB_STEPPER_REQUEST_MASK) {
    case ZEB_STEPPER_ECHO:  // and the other queries
        switch (word) {
        case ZEB_STEPPER_ECHO:
            put16(out, ZEB_STEPPER_ECHO);
            break;
        case ZEB_STEPPER_GET_FWREV:
            put16(out, c_.firmware);
            break;
        case ZEB_STEPPER_GET_HWTYPE:
            put16(out, ZEB_STEPPER_QUERY_REPLY | c_.hwtype);
            break;
        case ZEB_STEPPER_GET_MODEL:
            // The model name is padded with zeros, or cut, to exactly 32 bytes.
            out.assign(32, 0);
            std::memcpy(out.data(), c_.model.data(), std::min<size_t>(c_.model.size(), 32));
            break;
        case ZEB_STEPPER_GET_EXTENT:
            // A wheel gives no reply to this query.
            if (!c_.focuser)
                break;
            if (length == 4)
                put32(out, uint32_t(c_.extent));
            else
                put16(out, uint32_t(c_.extent) & 0xFFFF);
            break;
        case ZEB_STEPPER_GET_NUMSLOTS:
            if (!c_.focuser)
                put16(out, ZEB_STEPPER_QUERY_REPLY | (c_.slot_steps.size() & 0xFF));
            break;
        case ZEB_STEPPER_GET_STEPSPERSEC:
            put16(out, ZEB_STEPPER_QUERY_REPLY | (c_.reported_rate & ZEB_STEPPER_PARAMETER_MASK));
            break;
        case ZEB_STEPPER_GET_NUMSENSORS:
            if (c_.focuser)
                put16(out, ZEB_STEPPER_QUERY_REPLY | (c_.temperatures.size() & 0xFF));
            break;
        default:
            break;
        }
        break;
    case ZEB_STEPPER_READ_TEMP:
        out = temperature(parameter);
        break;
    case ZEB_STEPPER_GET_POS: {
        const int64_t p = counter(now);
        // GET_POS+1 asks for bits 8-15 of the counter and GET_POS for bits 0-7: a counter of 300
        // (0x12C) gives 0x2C and 0x01. Any other word in this group gets no 2-byte reply.
        const bool high = word == ZEB_STEPPER_GET_POS + 1;
        if (length == 4)
            put32(out, uint32_t(p));
        else if (word == ZEB_STEPPER_GET_POS || high)
            put16(out, ZEB_STEPPER_GET_POS | ((uint64_t(p) >> (high ? 8 : 0)) & 0xFF));
        break;
    }
    case ZEB_STEPPER_GET_REMAINING:
        if (length == 4)
            put32(out, uint32_t(ZEB_STEPPER_GET_REMAINING) << 16 |
                           (uint32_t(remaining(now)) & 0x0FFFFFFF));
        else
            put16(out, ZEB_STEPPER_GET_REMAINING |
                           uint32_t(std::min<int64_t>(remaining(now), ZEB_STEPPER_PARAMETER_MASK)));
        break;
    case ZEB_STEPPER_STEP_PLUS:
        step(now, +1, parameter);
        // The reply is the request word, sent at once even though the motor has only just started.
        put16(out, word);
        break;
    case ZEB_STEPPER_STEP_MINUS:
        step(now, -1, parameter);
        put16(out, word);
        break;
    case ZEB_STEPPER_GET_STATUS:
        out = {uint8_t(ZEB_STEPPER_GET_STATUS >> 8), status(now)};
        break;
    case ZEB_STEPPER_GOTO_SLOT:
        // Only a described wheel understands go-to-slot; anything else gives no reply.
        if (!c_.focuser && c_.hwtype == ZEB_STEPPER_HWTYPE_DESCRIBED) {
            go_to_slot(now, parameter);
            put16(out, word);
        }
        break;
    case ZEB_STEPPER_HOME: {
        // done is when the homing move ends: now plus its steps over the rate.
        const double done = home(now);
        put16(out, ZEB_STEPPER_HOME);
        // A classic device answers once it is home.
        if (c_.hwtype != ZEB_STEPPER_HWTYPE_DESCRIBED)
            reply.at = done;
        break;
    }
    default:
        break;  // not understood: no reply
    }
    // The old-fashioned device moves, but all it says is the request again.
    if (c_.firmware == ZEB_STEPPER_OLD_FASHIONED_FWREV) {
        out.assign(request, request + length);
        // The reply time goes back to now as well, undoing the later time that HOME sets.
        reply.at = now;
    }
}

void Stepper::add_faults(const std::vector<StepperFault>& faults)
{
    c_.faults.insert(c_.faults.end(), faults.begin(), faults.end());
    // New faults count their requests from 0 starting now; existing ones keep their counts.
    fault_seen_.resize(c_.faults.size(), 0);
}

void Stepper::clear_faults()
{
    c_.faults.clear();
    fault_seen_.clear();
    // Sets unstick_ so that the next hear() restarts a stalled motion.
    unstick_ = true;
}

void Stepper::apply_faults(uint16_t word, double now, SerialReply& reply)
{
    bool applied = false;
    for (size_t i = 0; i < c_.faults.size(); ++i) {
        const StepperFault& f = c_.faults[i];
        if (f.request && *f.request != word)
            continue;
        // Every matching fault's count advances even after another fault has acted, so each keeps
        // counting its own requests.
        const uint32_t index = fault_seen_[i]++;
        // At most one fault acts on a reply: the first in order whose window covers its count.
        // With after 2 and count 1 only the third matching request is hit; with count 0, every one
        // from the third on.
        if (applied || index < f.after || (f.count != 0 && index - f.after >= f.count))
            continue;
        applied = true;
        switch (f.kind) {
        case StepperFault::Kind::silent:
            reply.bytes.clear();
            break;
        case StepperFault::Kind::reply:
            // A reply fault on an empty reply produces just the 2-byte word.
            if (reply.bytes.size() < 2)
                reply.bytes.resize(2);
            reply.bytes[0] = uint8_t(f.reply >> 8);
            reply.bytes[1] = uint8_t(f.reply);
            break;
        case StepperFault::Kind::delay:
            reply.at += f.delay;
            break;
        case StepperFault::Kind::deliver:
            if (reply.bytes.size() > f.deliver)
                reply.bytes.resize(f.deliver);  // the rest never comes
            break;
        case StepperFault::Kind::stall:
            // Only a request that has just set the motor going sticks it.
            if (motion_.active && motion_.start == now) {
                motion_.stalled = true;
                // A reply timed for the motion's end (a classic HOME) then never comes; one due
                // now is still sent.
                if (reply.at > now)
                    reply.at = std::numeric_limits<double>::infinity();
            }
            break;
        }
    }
}

// ---- The motor ---------------------------------------------------------------

int64_t Stepper::done_steps(double now) const
{
    // Nothing counts while stalled, so a stalled motor stays where its motion began.
    if (!motion_.active || motion_.stalled || now <= motion_.start)
        return 0;
    // A hair more, so that the moment a motion ends counts every step.
    const double n = std::floor((now - motion_.start) * c_.rate + 1e-6);
    // E.g. at a rate of 100 steps/s, 0.25 s after the start gives 25 steps, capped at the motion's
    // length.
    return n >= double(motion_.steps) ? motion_.steps : int64_t(n);
}

void Stepper::settle(double now)
{
    if (!motion_.active || done_steps(now) < motion_.steps)
        return;
    resting_ = motion_.from + motion_.direction * motion_.steps;
    // Homing zeroes only a wheel's counter; a focuser homes to position 0, so its counter stays
    // absolute.
    if (motion_.homing && !c_.focuser)
        base_ = resting_;  // the counter starts at the index
    motion_.active = false;
}

int64_t Stepper::position(double now) const
{
    return motion_.active ? motion_.from + motion_.direction * done_steps(now) : resting_;
}

int64_t Stepper::remaining(double now) const
{
    return motion_.active ? motion_.steps - done_steps(now) : 0;
}

double Stepper::move(double now, int direction, int64_t steps, bool homing)
{
    resting_ = position(now);
    // The new motion starts from where the motor is now, dropping any steps the previous one had
    // left.
    motion_ = {true, now, resting_, direction, steps, homing};
    settle(now);  // nothing to move: done at once
    // The end time is the steps over the rate; with no steps it is now.
    return now + double(steps) / c_.rate;
}

double Stepper::home(double now)
{
    const int64_t p = position(now);
    // A wheel turns backwards by its angle to reach angle 0; a focuser moves toward 0 by its
    // distance from it.
    if (!c_.focuser)
        return move(now, -1, angle(p), true);
    return move(now, p > 0 ? -1 : +1, p > 0 ? p : -p, true);
}

double Stepper::go_to_slot(double now, uint32_t slot)
{
    // An unknown slot gives no move and is due at once.
    if (slot >= c_.slot_steps.size())
        return now;
    // Always turns backwards: with a turn of 100, an angle of 30 and a slot angle of 80, (30 - 80)
    // mod 100 = 50 steps.
    return move(now, -1, modulo(angle(position(now)) - slot_angle(slot), turn()), false);
}

double Stepper::step(double now, int direction, int64_t steps)
{
    if (c_.focuser) {
        const int64_t p = position(now);
        // The focuser stops at 0 or at its extent: with extent 1000, at 990, stepping +50 moves
        // only 10.
        const int64_t target = std::clamp<int64_t>(p + direction * steps, 0, c_.extent);
        steps = target > p ? target - p : p - target;
    }
    return move(now, direction, steps, false);
}

int64_t Stepper::turn() const
{
    int64_t sum = 0;
    for (int32_t s : c_.slot_steps)
        sum += s;
    return sum;
}

int64_t Stepper::angle(int64_t p) const { return modulo(p, turn()); }

int64_t Stepper::slot_angle(uint32_t slot) const
{
    int64_t before = c_.offset;
    for (uint32_t k = 0; k < slot; ++k)
        before += c_.slot_steps[k];
    // Slot k sits at minus the offset plus the steps of the slots before it, taken modulo the
    // turn.
    return modulo(-before, turn());
}

int32_t Stepper::slot_at(int64_t p) const
{
    for (uint32_t k = 0; k < c_.slot_steps.size(); ++k)
        if (slot_angle(k) == angle(p))
            return int32_t(k);
    // -1 when the wheel sits between slots.
    return -1;
}

int64_t Stepper::counter(double now) const { return position(now) - base_; }

uint8_t Stepper::status(double now) const
{
    // Reports not moving once every step is done, even before settle() has run.
    if (!motion_.active || remaining(now) == 0)
        return 0;
    return ZEB_STEPPER_STATUS_MOVING | (motion_.homing ? ZEB_STEPPER_STATUS_HOMING : 0);
}

std::vector<uint8_t> Stepper::temperature(uint32_t channel) const
{
    std::vector<uint8_t> out;
    if (!c_.focuser || c_.temperatures.empty())
        return out;
    const double first = c_.temperatures[0];
    if (c_.hwtype == ZEB_STEPPER_HWTYPE_DESCRIBED) {
        // Channel 0 is the first sensor, channels 1..n the sensors in turn.
        const size_t sensor = channel == 0 ? 0 : channel - 1;
        if (sensor >= c_.temperatures.size())
            return out;
        const double t = c_.temperatures[sensor];
        double whole = std::floor(t);
        // The fraction is in 256ths; rounding up to 256 carries into the whole degrees, so 20.999
        // gives 21 and 0.
        long fraction = std::lround((t - whole) * 256);
        if (fraction == 256)
            whole += 1, fraction = 0;
        return {uint8_t(int8_t(whole)), uint8_t(fraction)};
    }
    const int fw_low = c_.firmware & 0xFF;
    if (fw_low == ZEB_STEPPER_ONE_SENSOR_FW_LOW) {
        // One sensor: degrees times 256 as a signed 16-bit word.
        put16(out, uint16_t(int16_t(std::lround(first * 256))));
    } else if (fw_low > ZEB_STEPPER_ONE_SENSOR_FW_LOW) {
        // The external probe: its raw reading and its calibration.
        int16_t raw = unplugged_reading;
        // An explicit raw value comes first; otherwise the first temperature is put back through
        // the linear calibration. Unplugged, or with a zero slope, the unplugged reading is sent.
        if (c_.probe_plugged && c_.raw)
            raw = *c_.raw;
        else if (c_.probe_plugged && c_.coefficients[1] != 0)
            raw = int16_t(std::clamp<long>(
                std::lround((first - c_.coefficients[0]) / c_.coefficients[1]), -32767, 32767));
        put16(out, uint16_t(raw));
        // Each coefficient follows as a 4-byte float, least significant byte first.
        for (double coefficient : c_.coefficients) {
            const float f = float(coefficient);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(bits >> (8 * i)));
        }
    }
    return out;
}

void Stepper::publish(double now)
{
    // A stepper without a name or without a world publishes nothing.
    if (c_.name.empty() || !world_)
        return;
    settle(now);
    world_->set(c_.name + ".position", double(counter(now)));
    if (!c_.focuser)
        world_->set(c_.name + ".slot", slot_at(position(now)));
}

}  // namespace sim
