// The simulated parallel-port camera: what it knows about itself, the faults
// it is told to show, and the model that speaks its protocol behind an ECP
// link (sim/ecp_device.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/bus/ecp_device.h"
#include "sim/description/kinds.h"
#include "sim/sky/sky.h"

namespace sim {

// A fault shown on some of the camera's replies: those to any request
// (`reply`: a row with its end word is one reply), or to one request word
// only (`request`), or rows only (`row`).  The replies it applies to are
// counted from 0 since the description was loaded.
struct ParallelFault {
    enum class On { reply, row } on = On::reply;
    bool one_request = false;
    uint16_t request = 0;
    uint32_t after = 0;
    uint32_t count = 1;  // 0: every reply from `after` on
    enum class Kind { deliver, word } kind = Kind::deliver;
    uint32_t deliver = 0;  // bytes sent before the reply stops
    uint16_t word = 0;     // the reply word (a row's end word) sent instead
};

struct ParallelCameraConfig {
    std::string port;      // the port's name: the prefix of what it publishes
    uint8_t model_id = 1;  // key of the sensor table: the sensor's geometry
    uint8_t hwrev = 2;     // hardware revision: temperature converter, I/O bits
    uint8_t fwrev = 1;
    uint16_t serno = 1;
    uint8_t io_inputs = 0;  // the four input lines of the I/O port
    double ambient = 20;    // degrees; the sensor starts here, the cooler pulls below
    std::vector<ParallelFault> faults;
};

std::unique_ptr<EcpDevice> make_parallel_camera(const ParallelCameraConfig& config,
                                                const Shared& shared, std::unique_ptr<Sky> sky);

// Faults added to a camera made above while it runs, counted from now; and
// none at all, those of the description too.  False for another model.
bool add_parallel_camera_faults(ParallelModel& model, const std::vector<ParallelFault>& faults);
bool clear_parallel_camera_faults(ParallelModel& model);

}  // namespace sim
