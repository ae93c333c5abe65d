// Reading one fault of a description's "faults" lists: the USB bus's (the
// kernel driver's view of a device), a wheel's or focuser's own, a
// parallel-port camera's.  Each reports a mistake through its Reading.
#pragma once

#include "sim/bus/usb_device.h"
#include "sim/description/json_reading.h"
#include "sim/devices/parallel_camera.h"
#include "sim/devices/stepper_model.h"

namespace sim {

UsbFault read_usb_fault(const Reading& fault);            // usb_config.cpp
StepperFault read_stepper_fault(const Reading& fault);    // stepper_config.cpp
ParallelFault read_parallel_fault(const Reading& fault);  // parallel_camera_config.cpp

}  // namespace sim
