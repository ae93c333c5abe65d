// An Alpaca client for the tests: requests as clients send them (GET with a
// query, PUT with a form body) and their JSON answers.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

class AlpacaClient {
public:
    explicit AlpacaClient(int port);

    // GET /api/v1/<path>?query; the answer's JSON (null when it is none)
    // and HTTP status.
    nlohmann::json get(const std::string& path, const std::string& query = "");
    nlohmann::json put(const std::string& path, const std::map<std::string, std::string>& form);
    // The raw answer of any request.
    httplib::Result raw_get(const std::string& target, const httplib::Headers& headers = {});
    httplib::Result raw_put(const std::string& target, const std::string& body);

    // A member's Value, failing the test when the answer is an error.
    nlohmann::json value(const std::string& path);
    // PUT, failing the test when the answer is an error.
    void ok(const std::string& path, const std::map<std::string, std::string>& form = {});

    int last_status() const { return status_; }

private:
    httplib::Client http_;
    int status_ = 0;
    unsigned transaction_ = 0;
};

// The number the server gave the device listed as `name` ("zebcam0") of a
// type ("Camera"), or -1.
int number_of(AlpacaClient& client, const std::string& type, const std::string& name);

// Waits until `done` holds, up to `timeout`; whether it did.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}
