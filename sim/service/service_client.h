// The library's side of the simulator service: a Simulation whose devices
// live in the service (zeb-sim), which serves one set of devices to every
// process that asks for the same description, as hardware does.  The first
// process to ask starts the service; it ends by itself once no process has
// been connected to it for a while.
#pragma once

#include <memory>
#include <string>

#include "sim/bus/simulation.h"

namespace sim {

// The service of a description ("default", a JSON text, or a file's path),
// started when no service of that description runs.  None where the system
// has no local connections (the caller then simulates inside the process).
// When the service cannot be reached, or cannot read the description, a
// simulation without devices and *error says why.
std::shared_ptr<Simulation> connect_service(const std::string& description, std::string* error);

// The endpoint where the service of a description listens; the description
// becomes what the service reads (a file by its full path).  "" with
// *error when the description names a file that cannot be read.
std::string service_endpoint(std::string* description, std::string* error);

// The name of the service's program, found beside the library (or the
// program that links it), else on the PATH.
extern const char service_program[];

}  // namespace sim
