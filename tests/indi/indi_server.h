// indiserver with the three drivers, on a free port of this machine, in a
// private home directory (INDI keeps its driver configurations there),
// with the simulated devices.  Stopped, drivers and all, when it goes out
// of scope, whatever the test did.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

class IndiServer {
public:
    // `simulation` is ZEB_SIM's value for the drivers; `more_drivers` are
    // the paths of drivers the server runs beside the three.
    explicit IndiServer(const std::string& simulation,
                        const std::vector<std::string>& more_drivers = {});
    ~IndiServer();
    IndiServer(const IndiServer&) = delete;
    IndiServer& operator=(const IndiServer&) = delete;

    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    const TempDir& home() const { return home_; }
    // What indiserver and the drivers wrote to their standard error.
    std::string log() const;

private:
    TempDir home_;
    int port_ = 0;
    pid_t pid_ = -1;
};
