// Alpaca discovery: answers the "alpacadiscovery1" datagrams that clients
// broadcast on UDP port 32227 with {"AlpacaPort": <the server's port>}.  The
// port is shared with other Alpaca servers on the machine.  A server that
// listens on the loopback interface answers only there.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace alpaca {

class Discovery {
public:
    Discovery(int discovery_port, int alpaca_port, bool loopback_only);
    ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    // Binds the port and starts answering; false with *problem set.
    bool start(std::string* problem);
    void stop();

private:
    void run();

    const int discovery_port_, alpaca_port_;
    const bool loopback_only_;
    int socket_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Whether a datagram is a discovery request.
bool is_discovery_request(const char* data, size_t size);

}  // namespace alpaca
