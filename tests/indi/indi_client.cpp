/*
 * The test client's view of the drivers: each getter looks the property up again through has(), so
 * before the driver defines it the getter returns a fallback (IPS_IDLE, -1e9, "<no property>" or
 * 0) instead of failing, and set_number and set_switch send nothing. The overridden callbacks fill
 * the message list and the last image under lock_, and the accessors return copies under the same
 * lock, so a test can poll them while updates arrive.
 */
#include "indi/indi_client.h"

#include <cstring>
#include <thread>

bool TestClient::connect(int port, std::chrono::milliseconds timeout)
{
    setServer("127.0.0.1", unsigned(port));
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Each failed attempt waits 50 ms; the deadline is checked only after a failure, so even a
    // zero timeout makes one try.
    while (!connectServer()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool TestClient::wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is checked before the deadline, so one already true succeeds even with a
        // zero timeout.
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TestClient::has(const char* device, const char* property)
{
    INDI::BaseDevice d = getDevice(device);
    return d.isValid() && d.getProperty(property).isValid();
}

IPState TestClient::state(const char* device, const char* property)
{
    return has(device, property) ? getDevice(device).getPropertyState(property) : IPS_IDLE;
}

double TestClient::number(const char* device, const char* property, const char* element)
{
    // -1e9 stands for a missing property or element, so a comparison with the value a test expects
    // fails instead of crashing.
    if (!has(device, property))
        return -1e9;
    auto p = getDevice(device).getNumber(property);
    auto* e = p.findWidgetByName(element);
    return e ? e->getValue() : -1e9;
}

std::string TestClient::text(const char* device, const char* property, const char* element)
{
    if (!has(device, property))
        return "<no property>";
    auto p = getDevice(device).getText(property);
    auto* e = p.findWidgetByName(element);
    // A missing element and an element without text both give "<no element>".
    return e && e->getText() ? e->getText() : "<no element>";
}

size_t TestClient::count(const char* device, const char* property)
{
    if (!has(device, property))
        return 0;
    INDI::BaseDevice d = getDevice(device);
    // Switch, then text, then number are tried; a property of any other type counts 0.
    if (auto s = d.getSwitch(property); s.isValid())
        return s.size();
    if (auto t = d.getText(property); t.isValid())
        return t.size();
    if (auto n = d.getNumber(property); n.isValid())
        return n.size();
    return 0;
}

void TestClient::set_number(const char* device, const char* property,
                            const std::vector<std::pair<const char*, double>>& values)
{
    if (!has(device, property))
        return;  // what the test waits for next does not come
    auto p = getDevice(device).getNumber(property);
    // Names the property lacks are skipped; the other elements keep the values last received and
    // are sent with them.
    for (const auto& [name, value] : values)
        if (auto* e = p.findWidgetByName(name))
            e->setValue(value);
    sendNewNumber(p);
}

void TestClient::set_text(const char* device, const char* property, const char* element,
                          const char* value)
{
    // Sent by name without checking has(), so it is the one setter that sends before the property
    // is defined.
    sendNewText(device, property, element, value);
}

// As a client's button does: the element on and, in a one-of-many
// property, every other one off (INDI's helper of this name leaves the
// others as they were).
void TestClient::set_switch(const char* device, const char* property, const char* element)
{
    if (!has(device, property))
        return;  // what the test waits for next does not come
    auto p = getDevice(device).getSwitch(property);
    for (size_t i = 0; i < p.size(); ++i)
        if (p.getRule() != ISR_NOFMANY || !std::strcmp(p[i].getName(), element))
            p[i].setState(std::strcmp(p[i].getName(), element) ? ISS_OFF : ISS_ON);
    sendNewSwitch(p);
}

std::vector<std::string> TestClient::messages()
{
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
}

size_t TestClient::images()
{
    std::lock_guard<std::mutex> hold(lock_);
    return images_;
}

std::vector<char> TestClient::last_image()
{
    std::lock_guard<std::mutex> hold(lock_);
    return image_;
}

void TestClient::newMessage(INDI::BaseDevice device, int id)
{
    std::lock_guard<std::mutex> hold(lock_);
    messages_.push_back(device.messageQueue(id));
}

void TestClient::updateProperty(INDI::Property property)
{
    if (property.getType() != INDI_BLOB)
        return;
    INDI::PropertyBlob blob(property);
    // An empty BLOB neither replaces the image nor counts.
    if (blob.size() == 0 || blob[0].getBlobLen() <= 0)
        return;
    const char* bytes = static_cast<const char*>(blob[0].getBlob());
    std::lock_guard<std::mutex> hold(lock_);
    // Only the first element is kept, replacing the image before; images_ counts BLOBs from every
    // device.
    image_.assign(bytes, bytes + blob[0].getBlobLen());
    ++images_;
}
