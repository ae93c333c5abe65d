// Reading the "parallel" list of a description: each port's name, the base
// address of its registers, and the device on it by kind.
#include <cctype>

#include "sim/bus/bus.h"
#include "sim/bus/device_names.h"
#include "sim/description/kinds.h"

namespace sim {

namespace {

// The addresses the library gives the two port names it knows.
uint64_t usual_base(std::string name)
{
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name == "ccdpar0" ? 0x378 : name == "ccdpar1" ? 0x278 : 0;
}

}  // namespace

void read_parallel_ports(const Reading& description, const Shared& shared, Bus& bus)
{
    for (const Reading& d : description.objects("parallel", "ports")) {
        d.require("name");
        d.require("model");
        const std::string name = d.text("name", "");
        if (name.empty() || name.find('\\') != std::string::npos)
            d.invalid("name", "expected a port name such as ccdpar0");
        const uint64_t usual = usual_base(name);
        if (!usual)
            d.require("base");
        const uint16_t base = uint16_t(d.number("base", usual, 0xFBFD));
        if (base == 0)
            d.invalid("base", "expected an address above 0");
        for (const auto& other : bus.parallel) {
            if (same_name(other->name(), name.c_str()))
                d.invalid("name", name + " is taken by another port");
            for (uint32_t a : {0u, 1u, 2u, 0x400u, 0x401u, 0x402u})
                if (other->holds(base + a))
                    d.invalid("base", "registers overlap those of " + other->name());
        }
        const ParallelKind& kind = find_kind(parallel_kinds(), d, d.text("model", ""));
        bus.parallel.push_back(
            std::make_shared<ParallelPort>(name, base, kind.read(d, shared), shared.world));
    }
}

}  // namespace sim
