// The one file of the server that speaks to the operating system itself:
// discovery is a UDP datagram, which neither the standard library nor
// cpp-httplib can receive.
#include "alpaca/discovery.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "alpaca/log.h"

namespace alpaca {

bool is_discovery_request(const char* data, size_t size)
{
    // "alpacadiscovery" and a version (1 to 9, then A to Z); later versions
    // keep the first.
    static const char prefix[] = "alpacadiscovery";
    if (size < 16 || std::memcmp(data, prefix, 15) != 0)
        return false;
    const char version = data[15];
    return (version >= '1' && version <= '9') || (version >= 'A' && version <= 'Z');
}

Discovery::Discovery(int discovery_port, int alpaca_port, bool loopback_only)
    : discovery_port_(discovery_port), alpaca_port_(alpaca_port), loopback_only_(loopback_only)
{
}

Discovery::~Discovery() { stop(); }

bool Discovery::start(std::string* problem)
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        *problem = std::string("no UDP socket: ") + std::strerror(errno);
        return false;
    }
    // Shared with the other Alpaca servers of this machine.
    const int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(socket_, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(discovery_port_));
    address.sin_addr.s_addr = htonl(loopback_only_ ? INADDR_LOOPBACK : INADDR_ANY);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *problem =
            "cannot use UDP port " + std::to_string(discovery_port_) + ": " + std::strerror(errno);
        ::close(socket_);
        socket_ = -1;
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void Discovery::stop()
{
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
}

void Discovery::run()
{
    const std::string reply = "{\"AlpacaPort\":" + std::to_string(alpaca_port_) + "}";
    char buffer[512];
    while (!stopping_) {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(socket_, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0 || !is_discovery_request(buffer, size_t(got)))
            continue;
        ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 length);
    }
}

}  // namespace alpaca
