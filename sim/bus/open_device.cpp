/*
 * Every OpenDevice request defaults to failing with error_invalid_function, so a subclass
 * overrides only what its device file serves. The USB file overrides control alone and forwards
 * each request together with the plugging value captured when the handle was opened.
 */
#include "sim/bus/open_device.h"

#include "sim/bus/usb_device.h"

namespace sim {

namespace {
bool not_served()
{
    zp::set_last_error(zp::error_invalid_function);
    return false;
}
}  // namespace

bool OpenDevice::control(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*)
{
    return not_served();
}
bool OpenDevice::read(void*, uint32_t, uint32_t*) { return not_served(); }
bool OpenDevice::write(const void*, uint32_t, uint32_t*) { return not_served(); }
bool OpenDevice::configure_serial(uint32_t) { return not_served(); }
bool OpenDevice::set_serial_timeouts(const zp::serial_timeouts&) { return not_served(); }
bool OpenDevice::drop_serial_input() { return not_served(); }

namespace {

class OpenUsb : public OpenDevice {
public:
    // plugging_ is read once, at open, so every later request names the plugging this handle was
    // opened on, even after the device is unplugged and plugged again.
    explicit OpenUsb(std::shared_ptr<UsbDevice> device)
        : device_(std::move(device)), plugging_(device_->plugging())
    {
    }
    bool control(uint32_t code, const void* input, uint32_t input_size, void* output,
                 uint32_t output_size, uint32_t* returned) override
    {
        return device_->control(plugging_, code, input, input_size, output, output_size, returned);
    }

private:
    std::shared_ptr<UsbDevice> device_;
    uint64_t plugging_;  // the device as it was plugged in when opened
};

}  // namespace

std::unique_ptr<OpenDevice> open_usb(std::shared_ptr<UsbDevice> device)
{
    return std::make_unique<OpenUsb>(std::move(device));
}

}  // namespace sim
