// Reading the faults a device's description injects (its "faults" list,
// docs/simulator.md): what every kind of fault shares.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/description/json_reading.h"

namespace sim {

// When a fault strikes: from the exchange numbered "after" (default 0) of
// those it watches, for "count" of them (default 1; 0: every one from then
// on).
template <typename Fault>
void read_fault_window(const Reading& f, Fault& fault)
{
    fault.after = uint32_t(f.number("after", 0, 0xFFFFFFFF));
    fault.count = uint32_t(f.number("count", 1, 0xFFFFFFFF));
}

// The device's "faults", each read by `read_fault`; none when missing.
template <typename Fault>
std::vector<Fault> read_faults(const Reading& device, Fault (*read_fault)(const Reading&))
{
    std::vector<Fault> faults;
    for (const Reading& f : device.objects("faults", "faults"))
        faults.push_back(read_fault(f));
    return faults;
}

}  // namespace sim
