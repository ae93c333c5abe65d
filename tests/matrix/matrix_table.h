// The fault matrix's three axes: the device families (a kind of device on
// the line it sits on), the faults the simulator can put on that line, and
// the operations that reach the device; which cells exist, and the faults
// each cell puts on its device.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"

namespace matrix {

enum class Path { usb, serial, parallel };
enum class Kind { camera10, camera2, parallel_camera, wheel, focuser };

// Every family runs on this clock: a simulated second takes a real
// millisecond, so exposures, motions and the simulated USB driver's
// request time-outs (60 simulated seconds) pass quickly.
constexpr double time_scale = 0.001;

// What the families' wheels and focusers are, and what the moves ask of
// them: a wheel turns from slot 0 to slot 3 (and the next time to slot 1),
// a focuser steps 150 outwards.  The self-describing devices report the
// highest rate the protocol carries, so that a motion that never ends is
// given up soonest.
constexpr int32_t wheel_targets[2] = {3, 1};
constexpr int32_t focuser_steps = 150;
constexpr int32_t classic_wheel_type = 2;
constexpr int32_t described_rate = 4095;
constexpr int32_t described_extent = 6000;

struct Family {
    const char* id;     // in test names: "P10", "WheelClassicUsb"
    const char* title;  // in the report: "product-10 camera (USB)"
    Kind kind;
    Path path;
    bool described = false;  // wheels and focusers: self-describing (code 255)
    int32_t platform = 0;    // parallel port: 2 the driver's route, else the registers'

    bool camera() const
    {
        return kind == Kind::camera10 || kind == Kind::camera2 || kind == Kind::parallel_camera;
    }
    bool classic_stepper() const { return !camera() && !described; }
    // The name the simulator knows it by ("zebcam0", "COM1", "ccdpar0").
    std::string sim_name() const;
    // The name and domain it is opened by.
    std::string open_name() const;
    zeb_domain domain() const;
    // The whole description of the one device.
    std::string description() const;
};

enum class OpId { open, expose, rows, temperature, move, home, status };
struct Op {
    OpId id;
    const char* id_text;  // in test names
    const char* title;    // in the report
};

enum class FaultId {
    none,
    no_reply,
    short_reply,
    empty_reply,
    error_status,
    xact_once,
    xact_repeated,
    babble_once,
    babble_repeated,
    late,
    too_late,
    wrong_echo,
    unplugged,
    never_finishes,
};
struct Fault {
    FaultId id;
    const char* id_text;
    const char* title;
};

const std::vector<Family>& families();
const std::vector<Op>& operations();
const std::vector<Fault>& faults();

// The operations of a family's devices, in the report's order.
bool serves(const Family& family, const Op& op);
// Whether the fault can reach the operation on the family's line; "" when
// it can, else why not (the report's cell).
std::string why_not(const Family& family, const Fault& fault, const Op& op);

// The faults put on the device just before the operation, as the
// simulator's JSON list; "" for none (a camera's exposure that never ends
// is the operation's set-up, not a fault).  `io_timeout_ms` is the serial
// time-out the operation's first exchange meets (a late reply comes after
// it).
std::string fault_json(const Family& family, const Fault& fault, const Op& op,
                       int32_t io_timeout_ms);

struct Cell {
    const Family* family;
    const Fault* fault;
    const Op* op;
    std::string name() const;  // "P10_NoReply_Expose"
};
// Every cell a fault can reach.
std::vector<Cell> cells();
// How gtest shows a cell.
void PrintTo(const Cell& cell, std::ostream* out);

}  // namespace matrix
