// An INDI client for the tests, on INDI's own client library: it keeps
// every message the drivers send and the last image BLOB, and waits for
// properties to reach a state.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <libindi/baseclient.h>
#include <libindi/basedevice.h>

class TestClient : public INDI::BaseClient {
public:
    // Connects to indiserver on the loopback interface, retrying until it
    // listens or `timeout` has passed.
    bool connect(int port, std::chrono::milliseconds timeout);

    // Polls `ready` every 20 ms until it holds or `timeout` has passed.
    bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout);

    // The device's property `name` has been defined.
    bool has(const char* device, const char* property);
    IPState state(const char* device, const char* property);
    double number(const char* device, const char* property, const char* element);
    std::string text(const char* device, const char* property, const char* element);
    size_t count(const char* device, const char* property);

    void set_number(const char* device, const char* property,
                    const std::vector<std::pair<const char*, double>>& values);
    void set_text(const char* device, const char* property, const char* element, const char* value);
    void set_switch(const char* device, const char* property, const char* element);

    // The messages received so far, and the images.
    std::vector<std::string> messages();
    size_t images();
    std::vector<char> last_image();

protected:
    void newMessage(INDI::BaseDevice device, int id) override;
    void updateProperty(INDI::Property property) override;

private:
    std::mutex lock_;
    std::vector<std::string> messages_;
    std::vector<char> image_;
    size_t images_ = 0;
};
