// zeb-alpaca as users run it, for one test: on a free loopback port, with
// discovery on a free UDP port, its settings in a private directory, the
// simulated devices of `simulation` (ZEB_SIM's value).  Stopped when it goes
// out of scope, whatever the test did, and with the test should it be
// killed.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

class AlpacaServer {
public:
    AlpacaServer(const std::string& simulation, const std::vector<std::string>& extra_args = {},
                 const std::string& settings_dir = "");
    ~AlpacaServer();
    AlpacaServer(const AlpacaServer&) = delete;
    AlpacaServer& operator=(const AlpacaServer&) = delete;

    // The port it serves on, once it said so (0 when it did not start).
    int port() const { return port_; }
    int discovery_port() const { return discovery_port_; }
    const std::string& settings_dir() const { return settings_dir_; }
    // Everything it logged so far.
    std::string log() const;
    // Stops it with SIGTERM and returns its exit status (-1: killed).
    int stop();

private:
    TempDir dir_;
    std::string settings_dir_;
    int port_ = 0, discovery_port_ = 0;
    pid_t pid_ = -1;
};
