// A simulated wheel or focuser attached to the USB bus or to a serial line.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/bus/clock.h"
#include "sim/bus/serial_model.h"
#include "sim/bus/usb_model.h"
#include "sim/devices/stepper_model.h"

namespace sim {

// Requests arrive on the OUT endpoint; each reply waits on the IN endpoint
// until simulated time reaches it.
std::unique_ptr<UsbModel> usb_stepper(std::unique_ptr<Stepper> stepper,
                                      std::shared_ptr<Clock> clock, uint8_t out_endpoint,
                                      uint8_t in_endpoint);
std::unique_ptr<SerialModel> serial_stepper(std::unique_ptr<Stepper> stepper);

// The wheel or focuser behind a model made above; none for another model.
Stepper* stepper_of(UsbModel& model);
Stepper* stepper_of(SerialModel& model);

}  // namespace sim
