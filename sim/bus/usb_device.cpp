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
    std::stable_sort(plug_events_.begin(), plug_events_.end(),
                     [](const PlugEvent& a, const PlugEvent& b) { return a.at < b.at; });
    char path[256];
    const std::string instance =
        identity_.serial.empty() ? "sim" + std::to_string(bus_index) : identity_.serial;
    std::snprintf(path, sizeof path, "\\\\?\\usb#vid_%04x&pid_%04x#%s#%s", identity_.vendor_id,
                  identity_.product_id, instance.c_str(), zeb_usb_interface_class);
    path_ = path;
}

void UsbDevice::change_plug_locked(bool plugged)
{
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
    for (; applied < plug_events_.size() && plug_events_[applied].at <= now; ++applied)
        change_plug_locked(plug_events_[applied].plugged);
    plug_events_.erase(plug_events_.begin(), plug_events_.begin() + std::ptrdiff_t(applied));
}

bool UsbDevice::reachable_locked(uint64_t plugging) const
{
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
    for (const UsbFault& f : faults_)
        if (f.on == on && index >= f.after && (f.count == 0 || index - f.after < f.count))
            return &f;
    return nullptr;
}

void UsbDevice::wait_for_reply(uint64_t plugging, const void* input, uint32_t input_size)
{
    const auto* request = static_cast<const uint8_t*>(input);
    if (!request || input_size < 8 || !clock_)
        return;
    const uint8_t endpoint = request[0];
    const uint32_t timeout_ms = uint32_t(request[4]) | uint32_t(request[5]) << 8 |
                                uint32_t(request[6]) << 16 | uint32_t(request[7]) << 24;
    const int64_t start = zp::perf_counter();
    for (;;) {
        const uint64_t seen = clock_->generation();
        double due, next_event;
        {
            zp::MutexLock lock(mutex_);
            apply_due_events_locked();
            if (!reachable_locked(plugging))
                return;
            due = model_->reply_due(endpoint);
            next_event = plug_events_.empty() ? due : plug_events_.front().at;
        }
        if (std::isinf(due) || clock_->now() >= due || clock_->stopped())
            return;
        const double spent_ms =
            double(zp::perf_counter() - start) * 1000.0 / double(zp::perf_frequency());
        if (spent_ms >= timeout_ms)
            return;
        const uint32_t left = uint32_t(std::ceil(timeout_ms - spent_ms));
        clock_->wait_for_change(
            seen, std::min({left, clock_->real_ms_until(due), clock_->real_ms_until(next_event)}));
    }
}

bool UsbDevice::control(uint64_t plugging, uint32_t code, const void* input, uint32_t input_size,
                        void* output, uint32_t output_size, uint32_t* returned)
{
    if (code == ZEB_USB_IOCTL_BULK_READ)
        wait_for_reply(plugging, input, input_size);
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
        if (f || !in || input_size < 4 || in[0] == 0 || in[0] != identity_.serial_index) {
            zp::set_last_error(zp::error_gen_failure);
            return false;
        }
        // Length byte, type byte, then UTF-16LE characters.
        const std::string& s = identity_.serial;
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
    if (bool(endpoint & 0x80) != in) {
        zp::set_last_error(zp::error_invalid_parameter);
        return false;
    }
    const UsbFault::On on = in ? UsbFault::On::bulk_in : UsbFault::On::bulk_out;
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
            break;
        case UsbFault::Kind::short_transfer:
            limit = f->deliver < size ? f->deliver : size;
            status = f->status;
            break;
        }
    }
    if (in) {
        uint32_t n = uint32_t(model_->send(endpoint, data, limit));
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
    urb_status_ = status;
    return true;
}

}  // namespace sim
