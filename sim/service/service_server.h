// The simulator service: one set of simulated devices served to every
// process that connects, as hardware serves every program on a machine
// (zeb-sim runs it; service_client.h is the other side).
#pragma once

#include <optional>
#include <string>

namespace sim {

struct ServiceOptions {
    std::string endpoint;     // where it listens (platform/local_connection.h)
    std::string description;  // "default", a JSON text or a file's path
    // It ends once no process has been connected for this long; when not
    // given, as long as the description's "service" object says, else 10 s.
    std::optional<double> linger_seconds;
};

// What serve() ends with, as the program's exit status.
enum ServiceEnd { service_ended = 0, service_failed = 1, service_already_runs = 2 };

// Reads the description, listens at the endpoint and serves until it has
// been idle for its linger time or a client asks it to stop.  A description
// that cannot be read gives a service without devices, which tells its
// clients why.  `ready` is called once it listens.
ServiceEnd serve(const ServiceOptions& options, void (*ready)(const std::string& load_error));

}  // namespace sim
