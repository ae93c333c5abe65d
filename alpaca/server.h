// zeb-alpaca's server: the devices the library lists, served over HTTP to
// Alpaca clients (the device API, the management API and the setup pages)
// and announced to those that look for them (discovery).
#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "alpaca/device.h"
#include "alpaca/settings.h"

namespace alpaca {

class Discovery;

struct ServerOptions {
    std::string listen = "127.0.0.1";  // the address to listen on
    int port = 11111;                  // 0: one the system picks
    int discovery_port = 32227;        // 0: no discovery
    std::string settings_path;         // "": the default place
    bool verbose = false;              // log every request, not only the changes
};

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Lists the devices, binds the ports and starts serving.  False with
    // *problem set when a port cannot be had.
    bool start(std::string* problem);
    // Ends serving: the devices are disconnected (an exposure under way is
    // cancelled) and the library released.
    void stop();

    int port() const { return port_; }
    const ServerOptions& options() const { return options_; }
    bool loopback_only() const;

    // The device serving `number` of the kind, or null.
    std::shared_ptr<Device> device(Kind kind, size_t number) const;
    std::vector<std::shared_ptr<Device>> devices(Kind kind) const;
    // Which device serves which number: the devices' keys in number order,
    // a reordering of the present ones.  Refused while any of them is
    // connected.
    Outcome renumber(Kind kind, const std::vector<std::string>& keys);

    Settings& settings() { return settings_; }
    uint32_t next_transaction() { return ++transactions_; }

private:
    void add_api_routes();
    void add_management_routes();
    void api_request(const httplib::Request& request, httplib::Response& response);
    void image_array(Device& camera, const httplib::Request& request, uint32_t client_transaction,
                     uint32_t server_transaction, httplib::Response& response);
    bool host_allowed(const httplib::Request& request) const;

    ServerOptions options_;
    Settings settings_;
    std::string settings_problem_;
    httplib::Server http_;
    std::thread listener_;
    std::unique_ptr<Discovery> discovery_;
    int port_ = 0;
    bool attached_ = false;
    std::atomic<uint32_t> transactions_{0};
    mutable std::shared_mutex devices_mutex_;
    std::vector<std::shared_ptr<Device>> devices_[3];
};

// The JSON envelope of an Alpaca response.
nlohmann::json envelope(const Outcome& outcome, uint32_t client_transaction,
                        uint32_t server_transaction);

}  // namespace alpaca
