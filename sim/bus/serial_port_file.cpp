// A simulated serial port served inside the process, where no
// pseudo-terminal can stand in for it (Windows): the line's speed and the
// read time-outs behave as the platform's serial calls promise.
#include <algorithm>

#include "sim/bus/open_device.h"
#include "sim/bus/serial_device.h"

namespace sim {

namespace {

int64_t real_ms()
{
    return int64_t(double(zp::perf_counter()) * 1000.0 / double(zp::perf_frequency()));
}

class OpenSerialPort : public OpenDevice {
public:
    explicit OpenSerialPort(std::shared_ptr<SerialDevice> device) : device_(std::move(device)) {}
    ~OpenSerialPort() override { device_->release(); }

    bool configure_serial(uint32_t baud) override
    {
        if (baud == 0) {
            zp::set_last_error(zp::error_invalid_parameter);
            return false;
        }
        baud_ = baud;
        return true;
    }

    bool set_serial_timeouts(const zp::serial_timeouts& timeouts) override
    {
        timeouts_ = timeouts;
        return true;
    }

    // The replies whose time has come are what the port has received.
    bool drop_serial_input() override
    {
        device_->drop_due();
        return true;
    }

    bool write(const void* data, uint32_t size, uint32_t* put) override
    {
        device_->host_sent(static_cast<const uint8_t*>(data), size, baud_);
        *put = size;
        return true;
    }

    bool read(void* data, uint32_t size, uint32_t* got) override
    {
        auto* out = static_cast<uint8_t*>(data);
        Clock& clock = device_->clock();
        const zp::serial_timeouts t = timeouts_;
        const int64_t start = real_ms();
        const int64_t total = int64_t(t.per_byte_ms) * size + t.constant_ms;
        int64_t last_byte = 0;
        uint32_t n = 0;
        while (n < size) {
            // Read before looking, so that time moved on meanwhile ends the wait.
            const uint64_t seen = clock.generation();
            if (size_t k = device_->take_due(out + n, size - n)) {
                n += uint32_t(k);
                last_byte = real_ms();
                continue;
            }
            if (clock.stopped()) {  // the simulated devices were taken away
                *got = n;
                zp::set_last_error(zp::error_device_not_connected);
                return false;
            }
            // The earliest limit still running; none: wait for the bytes.
            int64_t limit = total > 0 ? start + total : -1;
            if (t.interval_ms && n > 0 && (limit < 0 || last_byte + t.interval_ms < limit))
                limit = last_byte + t.interval_ms;
            uint32_t wait = zp::wait_forever;
            if (limit >= 0) {
                const int64_t left = limit - real_ms();
                if (left <= 0)
                    break;
                wait = uint32_t(std::min<int64_t>(left, zp::wait_forever - 1));
            }
            clock.wait_for_change(seen, std::min(wait, clock.real_ms_until(device_->next_due())));
        }
        *got = n;
        return true;
    }

private:
    std::shared_ptr<SerialDevice> device_;
    uint32_t baud_ = 9600;  // as a port starts before anyone sets it
    zp::serial_timeouts timeouts_{};
};

}  // namespace

std::unique_ptr<OpenDevice> open_serial(std::shared_ptr<SerialDevice> device)
{
    if (!device->claim()) {
        zp::set_last_error(zp::error_access_denied);
        return nullptr;
    }
    return std::make_unique<OpenSerialPort>(std::move(device));
}

}  // namespace sim
