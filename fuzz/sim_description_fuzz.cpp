// The simulator's JSON descriptions (docs/simulator.md) as a user may write
// them: any text at all.  A description is loaded into its devices, or
// refused with a std::runtime_error whose message names the offending
// field; any other exception (one of the JSON library's own, say) escapes
// and is a finding, as is anything the sanitizers see.
#include <stdexcept>
#include <string>

#include "sim/bus/bus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::shared_ptr<sim::Bus> bus = sim::load_bus(text);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
