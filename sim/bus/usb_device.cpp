/*
 * Simulates one USB device as the kernel driver's control codes reach it: descriptors, bulk
 * transfers and the last transfer's URB status. Plug state changes at once or by events scheduled
 * in simulated time, applied lazily by each locked entry point before it looks at the state. Each
 * replug bumps plugging_ and builds a fresh model, so callers holding an earlier generation no
 * longer reach it. Faults are matched against per-kind request counters, and bulk reads first wait
 * in simulated time for late data and promised replies.
 */
#include "sim/bus/usb_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libzeb/contract/kernel_driver.h"

namespace sim {

UsbDevice::UsbDevice(UsbIdentity identity, ModelMaker make_model, std::vector<UsbFault> faults,
                     std::vector<PlugEvent> plug_events, int bus_index,
                     std::shared_ptr<Clock> clock)
    : identity_(std::move(identity)), make_model_(std::move(make_model)),
      faults_(std::move(faults)), clock_(std::move(clock)), model_(make_model_()),
      plug_events_(std::move(plug_events))
{
    // stable_sort keeps events given for the same time in their listed order.
    std::stable_sort(plug_events_.begin(), plug_events_.end(),
                     [](const PlugEvent& a, const PlugEvent& b) { return a.at < b.at; });
    char path[256];
    // The instance part of the path is the identity's serial, or sim followed by the bus index
    // when the serial is empty.
    const std::string instance =
        identity_.serial.empty() ? "sim" + std::to_string(bus_index) : identity_.serial;
    std::snprintf(path, sizeof path, "\\\\?\\usb#vid_%04x&pid_%04x#%s#%s", identity_.vendor_id,
                  identity_.product_id, instance.c_str(), zeb_usb_interface_class);
    path_ = path;
}

void UsbDevice::change_plug_locked(bool plugged)
{
    // An unplug keeps the model and the generation; only a change to plugged starts afresh, and a
    // repeated plug does nothing.
    if (plugged == plugged_)
        return;
    plugged_ = plugged;
    if (plugged) {
        // Powered up again: the device starts afresh, and files opened
        // before the unplug do not reach it.
        ++plugging_;
        model_ = make_model_();
        urb_status_ = 0;
    }
}

void UsbDevice::apply_due_events_locked()
{
    if (plug_events_.empty() || !clock_)
        return;
    const double now = clock_->now();
    size_t applied = 0;
    // Applies every event already due, in time order, then erases that prefix: with events at 1, 2
    // and 5 seconds and now 3, two apply and the one at 5 waits. Without a clock, scheduled events
    // never apply.
    for (; applied < plug_events_.size() && plug_events_[applied].at <= now; ++applied)
        change_plug_locked(plug_events_[applied].plugged);
    plug_events_.erase(plug_events_.begin(), plug_events_.begin() + std::ptrdiff_t(applied));
}

bool UsbDevice::reachable_locked(uint64_t plugging) const
{
    // The caller's generation must still be the current plugging_; any replug since it was taken
    // makes them differ.
    return plugged_ && plugging == plugging_;
}

bool UsbDevice::plugged()
{
    zp::MutexLock lock(mutex_);
    apply_due_events_locked();
    return plugged_;
}

uint64_t UsbDevice::plugging()
{
    zp::MutexLock lock(mutex_);
    apply_due_events_locked();
    return plugging_;
}

void UsbDevice::set_plugged(bool plugged, std::optional<double> at)
{
    {
        zp::MutexLock lock(mutex_);
        // Due events go first so that a change made now comes after them; a scheduled one goes
        // after those already set for the same time.
        apply_due_events_locked();
        if (at) {
            const PlugEvent event{*at, plugged};
            plug_events_.insert(std::upper_bound(plug_events_.begin(), plug_events_.end(), event,
                                                 [](const PlugEvent& a, const PlugEvent& b) {
                                                     return a.at < b.at;
                                                 }),
                                event);
        } else {
            change_plug_locked(plugged);
        }
    }
    // A read waiting for this device's reply looks again (and a scheduled
    // event bounds its wait from now on).
    if (clock_)
        clock_->wake();
}

const UsbFault* UsbDevice::fault_for(UsbFault::On on, uint32_t index) const
{
    // The first matching fault in faults_ wins; count 0 means no end, and after 2 with count 3
    // covers requests 2, 3 and 4.
    for (const UsbFault& f : faults_)
        if (f.on == on && index >= f.after && (f.count == 0 || index - f.after < f.count))
            return &f;
    return nullptr;
}

namespace {

uint32_t request_timeout_ms(const void* input)
{
    const auto* request = static_cast<const uint8_t*>(input);
    // Bytes 4 to 7 of the request, low byte first; both callers check for at least 8 input bytes
    // before calling.
    return uint32_t(request[4]) | uint32_t(request[5]) << 8 | uint32_t(request[6]) << 16 |
           uint32_t(request[7]) << 24;
}

}  // namespace

UsbDevice::Wait UsbDevice::wait_until(uint64_t plugging, double due, double start,
                                      uint32_t timeout_ms)
{
    // The deadline is in simulated seconds: a 500 ms time-out from a start of 10.0 ends at 10.5.
    const double deadline = start + timeout_ms / 1000.0;
    const int64_t real_start = zp::perf_counter();
    for (;;) {
        // The generation is read before the checks, so a clock change between them ends the wait
        // instead of being missed.
        const uint64_t seen = clock_->generation();
        double next_event;
        {
            zp::MutexLock lock(mutex_);
            apply_due_events_locked();
            if (!reachable_locked(plugging))
                return Wait::unplugged;
            // A pending plug event also bounds the wait, so a scheduled unplug ends it on time.
            next_event = plug_events_.empty() ? due : plug_events_.front().at;
        }
        const double now = clock_->now();
        if (now >= due)
            return Wait::came;
        if (now >= deadline || clock_->stopped())
            return Wait::timed_out;
        uint32_t wait = clock_->real_ms_until(std::min({due, deadline, next_event}));
        // On the manual clock only a test moves time: the driver waits for
        // it as long as its time-out, in real time.
        if (clock_->manual()) {
            const double spent_ms =
                double(zp::perf_counter() - real_start) * 1000.0 / double(zp::perf_frequency());
            if (spent_ms >= timeout_ms)
                return Wait::timed_out;
            // The wait becomes the real time left of the time-out, ignoring the simulated bounds.
            wait = uint32_t(std::ceil(timeout_ms - spent_ms));
        }
        clock_->wait_for_change(seen, wait);
    }
}

void UsbDevice::wait_for_reply(uint64_t plugging, const void* input, uint32_t input_size)
{
    const auto* request = static_cast<const uint8_t*>(input);
    if (!request || input_size < 8 || !clock_)
        return;
    const uint8_t endpoint = request[0];
    const uint32_t timeout_ms = request_timeout_ms(input);
    const double start = clock_->now();
    for (;;) {
        double due;
        {
            zp::MutexLock lock(mutex_);
            apply_due_events_locked();
            if (!reachable_locked(plugging))
                return;
            // The due time is read again after each wait, so a reply the model moved later
            // meanwhile is waited for as well.
            due = model_->reply_due(endpoint);
        }
        // Nothing promised, or the promise kept: the read goes on.  A
        // reply promised for later than the time-out is not waited for,
        // and an unplug ends the wait at once.
        if (std::isinf(due) || clock_->now() >= due ||
            wait_until(plugging, due, start, timeout_ms) != Wait::came)
            return;
    }
}

bool UsbDevice::late_data_in_time(uint64_t plugging, const void* input, uint32_t input_size)
{
    if (!input || input_size < 8 || !clock_)
        return true;
    double delay;
    {
        zp::MutexLock lock(mutex_);
        apply_due_events_locked();
        if (!reachable_locked(plugging))
            return true;  // the read fails as the device's absence
        // Only a delay fault on the next bulk-in index matters; the index is looked at, not
        // consumed, because bulk() counts it when the read goes on.
        const UsbFault* f = fault_for(UsbFault::On::bulk_in, counts_[int(UsbFault::On::bulk_in)]);
        if (!f || f->kind != UsbFault::Kind::delay)
            return true;
        delay = f->delay;
    }
    const double start = clock_->now();
    if (wait_until(plugging, start + delay, start, request_timeout_ms(input)) != Wait::timed_out)
        return true;
    // The driver gave up: the request is spent, the data stay with the
    // device for a later read.
    zp::MutexLock lock(mutex_);
    // Advancing the count matches the next bulk-in read against the following index, not this
    // delayed one.
    ++counts_[int(UsbFault::On::bulk_in)];
    return false;
}

void UsbDevice::add_faults(std::vector<UsbFault> faults)
{
    zp::MutexLock lock(mutex_);
    for (UsbFault& f : faults) {
        // after counts from now: with 7 bulk-in requests done, after 2 becomes 9, the third
        // bulk-in request from here.
        f.after += counts_[int(f.on)];
        faults_.push_back(f);
    }
}

void UsbDevice::clear_faults()
{
    zp::MutexLock lock(mutex_);
    faults_.clear();
}

void UsbDevice::change_model(const std::function<void(UsbModel&)>& change)
{
    zp::MutexLock lock(mutex_);
    change(*model_);
}

bool UsbDevice::control(uint64_t plugging, uint32_t code, const void* input, uint32_t input_size,
                        void* output, uint32_t output_size, uint32_t* returned)
{
    // The waits come before the lock is taken, since wait_until locks mutex_ itself and releases
    // it between waits; reachability is checked again afterwards.
    if (code == ZEB_USB_IOCTL_BULK_READ) {
        if (!late_data_in_time(plugging, input, input_size)) {
            zp::set_last_error(zp::error_sem_timeout);
            *returned = 0;
            return false;
        }
        wait_for_reply(plugging, input, input_size);
    }
    zp::MutexLock lock(mutex_);
    apply_due_events_locked();
    *returned = 0;
    if (!reachable_locked(plugging)) {
        zp::set_last_error(zp::error_device_not_connected);
        return false;
    }
    auto* out = static_cast<uint8_t*>(output);
    switch (code) {
    case ZEB_USB_IOCTL_GET_DEVICE_DESCRIPTOR: {
        // The counter advances on every descriptor request, failing or not. An unplug fault
        // unplugs the device and reports it gone; any other fault, or a buffer under the
        // descriptor size, reports a general failure.
        const UsbFault* f = fault_for(UsbFault::On::descriptor, counts_[2]++);
        if (f && f->kind == UsbFault::Kind::unplug)
            change_plug_locked(false);
        if (f || output_size < ZEB_USB_DEVICE_DESCRIPTOR_SIZE) {
            zp::set_last_error(f && f->kind == UsbFault::Kind::unplug
                                   ? zp::error_device_not_connected
                                   : zp::error_gen_failure);
            return false;
        }
        const UsbIdentity& id = identity_;
        // The identity's vendor id, product id and release are stored low byte first.
        const uint8_t d[18] = {18,
                               1,
                               0x00,
                               0x02,
                               0xFF,
                               0,
                               0,
                               64,
                               uint8_t(id.vendor_id),
                               uint8_t(id.vendor_id >> 8),
                               uint8_t(id.product_id),
                               uint8_t(id.product_id >> 8),
                               uint8_t(id.release),
                               uint8_t(id.release >> 8),
                               0,
                               0,
                               id.serial_index,
                               1};
        std::memcpy(out, d, sizeof d);
        *returned = sizeof d;
        return true;
    }
    case ZEB_USB_IOCTL_GET_STRING_DESCRIPTOR: {
        const UsbFault* f = fault_for(UsbFault::On::string, counts_[3]++);
        const auto* in = static_cast<const uint8_t*>(input);
        // Only the index given as the serial's descriptor index is answered, and index 0 never is.
        if (f || !in || input_size < 4 || in[0] == 0 || in[0] != identity_.serial_index) {
            zp::set_last_error(zp::error_gen_failure);
            return false;
        }
        // Length byte, type byte, then UTF-16LE characters.
        const std::string& s = identity_.serial;
        // Each character takes two bytes, its low byte from the string and a high byte left 0:
        // serial AB gives 6, 3, A, 0, B, 0. Long serials are cut to 254 bytes, an even count.
        uint32_t length = uint32_t(2 + 2 * s.size());
        if (length > 255)
            length = 255 & ~1u;
        uint8_t d[256] = {uint8_t(length), 3};
        for (uint32_t i = 0; 2 + 2 * i < length; ++i)
            d[2 + 2 * i] = uint8_t(s[i]);
        uint32_t n = length < output_size ? length : output_size;
        std::memcpy(out, d, n);
        *returned = n;
        return true;
    }
    case ZEB_USB_IOCTL_BULK_READ:
    case ZEB_USB_IOCTL_BULK_WRITE:
        return bulk(code == ZEB_USB_IOCTL_BULK_READ, input, input_size, out, output_size, returned);
    case ZEB_USB_IOCTL_GET_URB_STATUS:
        if (output_size < 4) {
            zp::set_last_error(zp::error_insufficient_buffer);
            return false;
        }
        // The status left by the last bulk transfer, or 0 after a replug, copied in host byte
        // order.
        std::memcpy(out, &urb_status_, 4);
        *returned = 4;
        return true;
    default:
        zp::set_last_error(zp::error_invalid_parameter);
        return false;
    }
}

bool UsbDevice::bulk(bool in, const void* input, uint32_t input_size, uint8_t* data, uint32_t size,
                     uint32_t* returned)
{
    const auto* request = static_cast<const uint8_t*>(input);
    if (!request || input_size < 8 || (!data && size > 0)) {
        zp::set_last_error(zp::error_invalid_parameter);
        return false;
    }
    const uint8_t endpoint = request[0];
    // Bit 0x80 of the endpoint marks an in endpoint, and it must match the direction of the code.
    if (bool(endpoint & 0x80) != in) {
        zp::set_last_error(zp::error_invalid_parameter);
        return false;
    }
    const UsbFault::On on = in ? UsbFault::On::bulk_in : UsbFault::On::bulk_out;
    // The counter advances before the fault is looked up, so a failing request still uses up its
    // index.
    const UsbFault* f = fault_for(on, counts_[int(on)]++);
    uint32_t limit = size;
    uint32_t status = 0;
    if (f) {
        switch (f->kind) {
        case UsbFault::Kind::unplug:
            change_plug_locked(false);
            zp::set_last_error(zp::error_device_not_connected);
            return false;
        case UsbFault::Kind::fail:
            zp::set_last_error(zp::error_gen_failure);
            return false;
        // A mute device answers no read, failing it with a time-out, and takes writes without
        // passing them to the model.
        case UsbFault::Kind::mute:
            if (in) {
                zp::set_last_error(zp::error_sem_timeout);
                return false;
            }
            *returned = size;  // swallowed
            return true;
        case UsbFault::Kind::end_stream:
            // The device ends its stream early: a transfer of 3 bytes.
            if (in) {
                const uint32_t n = size < 3 ? size : 3;
                std::memset(data, 0, n);
                model_->end_stream(endpoint);
                *returned = n;
                urb_status_ = 0;
                return true;
            }
            // On an out endpoint end_stream has no effect and the write goes on as usual.
            break;
        case UsbFault::Kind::short_transfer:
            // A short transfer delivers at most deliver bytes and leaves the fault's status for
            // GET_URB_STATUS.
            limit = f->deliver < size ? f->deliver : size;
            status = f->status;
            break;
        case UsbFault::Kind::delay:
            break;  // the data came late, but in time: served as ever
        }
    }
    if (in) {
        uint32_t n = uint32_t(model_->send(endpoint, data, limit));
        // With a fault in play an empty read still succeeds with 0 bytes.
        if (n == 0 && limit > 0 && !f) {
            // Nothing to send: the driver would give up after its time-out.
            zp::set_last_error(zp::error_sem_timeout);
            return false;
        }
        *returned = n;
    } else {
        model_->receive(endpoint, data, limit);
        *returned = limit;
    }
    // A transfer that reaches here sets the status, 0 except after a short transfer.
    urb_status_ = status;
    return true;
}

}  // namespace sim
