// The simulator service's client: every call of the router and the tests
// goes to the service as a request and comes back as its reply.  A device
// file is a connection of its own (the service serves it on a thread of
// its own, so a device's long read holds up no other device); the other
// calls share a few connections kept open between them.
#include "sim/service/service_client.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/service/protocol.h"

namespace sim {

// The service program's file name: find_program looks for it, and start names it in its error
// texts.
const char service_program[] = "zeb-sim";

namespace {

using service::Message;
using service::Op;

// How long a client waits for a service it started to listen.
constexpr uint32_t start_wait_ms = 20000;

// A reply is bad when the service went away in the middle: the calls then
// fail as they would with the devices unplugged.
bool failed_call(Message& reply)
{
    // call returns an empty message when sending or receiving failed; that is reported as a device
    // that is not connected.
    if (reply.raw().empty()) {
        zp::set_last_error(zp::error_device_not_connected);
        return true;
    }
    // Every reply starts with a success byte and the system's 4-byte error number; the operation's
    // own results follow them.
    const bool ok = reply.get<uint8_t>() != 0;
    const uint32_t error = reply.get<uint32_t>();
    // A reply too short for these two fields is taken as a service that went away mid-reply.
    if (reply.bad()) {
        zp::set_last_error(zp::error_device_not_connected);
        return true;
    }
    // On failure, the service's error number becomes the caller's last error, as a local device
    // would leave it.
    if (!ok)
        zp::set_last_error(error);
    return !ok;
}

std::string directory_of(const std::string& path)
{
    // Both slash kinds count. A bare name such as "zeb" has no directory, so "." is used and the
    // current directory is searched.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Beside the library, beside the program, else on the PATH.
std::string find_program()
{
    char path[1024];
    std::vector<std::string> places;
    // The places are tried in the order they are pushed, so a copy beside the library wins over
    // one beside the program or on the PATH.
    if (zp::own_module_path(path, sizeof path))
        places.push_back(directory_of(path));
    if (zp::program_path(path, sizeof path))
        places.push_back(directory_of(path));
    if (const char* search = std::getenv("PATH")) {
        std::stringstream list(search);
        // PATH is split on ':' only, and empty entries are skipped rather than standing for the
        // current directory.
        for (std::string dir; std::getline(list, dir, ':');)
            if (!dir.empty())
                places.push_back(dir);
    }
    for (const std::string& dir : places) {
        const std::string candidate = dir + "/" + service_program;
        if (zp::path_exists(candidate.c_str()))
            return candidate;
    }
    return "";
}

// One device file in the service: requests on its own connection, one at a
// time.
class RemoteDevice : public OpenDevice {
public:
    // The device owns the connection: the destructor closes it, which ends the device file in the
    // service.
    explicit RemoteDevice(zp::connection_handle connection) : connection_(connection) {}
    ~RemoteDevice() override { zp::connection_close(connection_); }

    bool control(uint32_t code, const void* input, uint32_t input_size, void* output,
                 uint32_t output_size, uint32_t* returned) override
    {
        // The output buffer goes too: a bulk write's data travels in it.
        Message request(Op::control);
        // A null pointer sends an empty field whatever size is given, so put_bytes never reads
        // through it.
        request.put(code).put_bytes(input, input ? input_size : 0);
        request.put_bytes(output, output ? output_size : 0);
        Message reply = call(request);
        if (failed_call(reply))
            return false;
        // The returned output comes back as one bytes field; take refuses it if it exceeds
        // output_size.
        return take(reply, output, output_size, returned);
    }

    bool read(void* data, uint32_t size, uint32_t* got) override
    {
        Message request(Op::read);
        request.put(size);
        Message reply = call(request);
        if (failed_call(reply))
            return false;
        return take(reply, data, size, got);
    }

    bool write(const void* data, uint32_t size, uint32_t* put) override
    {
        Message request(Op::write);
        request.put_bytes(data, data ? size : 0);
        Message reply = call(request);
        if (failed_call(reply))
            return false;
        *put = reply.get<uint32_t>();
        return true;
    }

    bool configure_serial(uint32_t baud) override
    {
        Message request(Op::configure_serial);
        request.put(baud);
        Message reply = call(request);
        return !failed_call(reply);
    }

    bool set_serial_timeouts(const zp::serial_timeouts& t) override
    {
        Message request(Op::set_serial_timeouts);
        // The three fields travel in this order, and the service must read them in the same order.
        request.put(t.interval_ms).put(t.per_byte_ms).put(t.constant_ms);
        Message reply = call(request);
        return !failed_call(reply);
    }

    bool drop_serial_input() override
    {
        Message request(Op::drop_serial_input);
        Message reply = call(request);
        return !failed_call(reply);
    }

private:
    Message call(Message& request)
    {
        // The lock keeps each request and its reply together when several threads share one device
        // file; otherwise their messages could interleave on the connection.
        zp::MutexLock lock(mutex_);
        Message reply;
        // Any failed send or receive yields an empty message, which failed_call turns into a
        // not-connected error.
        if (!service::send(connection_, request) || !service::receive(connection_, &reply))
            return Message();
        return reply;
    }

    // The bytes that came back, into the caller's buffer.
    static bool take(Message& reply, void* out, uint32_t size, uint32_t* count)
    {
        const std::vector<uint8_t> data = reply.bytes();
        // More bytes than the caller's buffer holds count as a broken reply and are not cut short.
        if (reply.bad() || data.size() > size) {
            zp::set_last_error(zp::error_device_not_connected);
            return false;
        }
        // The copy is skipped when nothing came back, so a null output buffer is fine for an empty
        // result.
        if (!data.empty())
            std::memcpy(out, data.data(), data.size());
        *count = uint32_t(data.size());
        return true;
    }

    zp::connection_handle connection_;
    zp::Mutex mutex_;
};

class ServiceSimulation : public Simulation {
public:
    ServiceSimulation(std::string endpoint, std::string description)
        : endpoint_(std::move(endpoint)), description_(std::move(description))
    {
    }

    ~ServiceSimulation() override
    {
        for (zp::connection_handle c : idle_)
            zp::connection_close(c);
    }

    enum class Started { yes, no, unsupported };
    // Reaches the service, starting it when nobody listens at its endpoint:
    // *load_error is the description's error when the service could not
    // read it.  `no` with *error when there is no service to reach.
    Started start(std::string* load_error, std::string* error)
    {
        zp::connection_handle c = zp::local_connect(endpoint_.c_str());
        // A not-supported error means the platform has no local endpoints. connect_service then
        // returns null rather than a simulation without devices.
        if (c == zp::invalid_connection && zp::last_error() == zp::error_not_supported)
            return Started::unsupported;
        if (c == zp::invalid_connection) {
            const std::string program = find_program();
            if (program.empty()) {
                *error = std::string("the simulator service's program ") + service_program +
                         " was found neither beside the library nor on the PATH";
                return Started::no;
            }
            // The service is given its endpoint and the resolved description, so it listens
            // exactly where this client will connect.
            const char* args[] = {"--endpoint", endpoint_.c_str(), description_.c_str(), nullptr};
            if (!zp::start_background_program(program.c_str(), args)) {
                *error = "the simulator service " + program + " did not start (error " +
                         std::to_string(zp::last_error()) + ")";
                return Started::no;
            }
            // It listens once it has read the description.
            for (uint32_t waited = 0, pause = 1; c == zp::invalid_connection; waited += pause) {
                if (waited >= start_wait_ms) {
                    *error = "the simulator service " + program + " did not answer";
                    return Started::no;
                }
                pause = pause < 50 ? pause * 2 : 50;
                zp::sleep_ms(pause);
                c = zp::local_connect(endpoint_.c_str());
            }
        }
        // The hello reply carries the description's load error as text, empty when it was read.
        // The connection then joins the idle pool for later calls.
        Message request(Op::hello);
        Message reply;
        if (!service::send(c, request) || !service::receive(c, &reply) || failed_call(reply)) {
            zp::connection_close(c);
            *error = "the simulator service did not answer";
            return Started::no;
        }
        *load_error = reply.text();
        give_back(c);
        return Started::yes;
    }

    zp::DeviceRouter::claim route(const char* path, bool serial_in_process,
                                  std::string* system_path) override
    {
        Message request(Op::route);
        // The flag goes as one byte after the path; the reply holds the claim's byte and then the
        // system path's text.
        request.put(std::string(path)).put(uint8_t(serial_in_process));
        Message reply = call(request);
        if (failed_call(reply))
            return zp::DeviceRouter::claim::absent;
        const auto claim = zp::DeviceRouter::claim(reply.get<uint8_t>());
        *system_path = reply.text();
        return claim;
    }

    std::unique_ptr<OpenDevice> open(const char* path) override
    {
        // Each device file gets a fresh connection, never one from the pool, because the service
        // ties that connection to the file from its open request until it closes.
        zp::connection_handle c = zp::local_connect(endpoint_.c_str());
        if (c == zp::invalid_connection) {
            zp::set_last_error(zp::error_file_not_found);
            return nullptr;
        }
        Message request(Op::open);
        request.put(std::string(path));
        Message reply;
        // A failed exchange becomes an empty reply, so failed_call sets the not-connected error.
        if (!service::send(c, request) || !service::receive(c, &reply))
            reply = Message();
        if (failed_call(reply)) {
            // The error is taken before the close and set again after it, so the caller sees the
            // service's error whatever the close leaves.
            const uint32_t error = zp::last_error();
            zp::connection_close(c);
            zp::set_last_error(error);
            return nullptr;
        }
        return std::make_unique<RemoteDevice>(c);
    }

    std::vector<UsbInterface> usb_interfaces() override
    {
        Message request(Op::usb_interfaces);
        Message reply = call(request);
        std::vector<UsbInterface> list;
        if (failed_call(reply))
            return list;
        // Each entry is two texts. The loop stops once the reply goes bad, and a half-read entry
        // is dropped.
        const uint32_t count = reply.get<uint32_t>();
        for (uint32_t i = 0; i < count && !reply.bad(); ++i) {
            UsbInterface d;
            d.path = reply.text();
            d.service = reply.text();
            if (!reply.bad())
                list.push_back(d);
        }
        return list;
    }

    bool acquire_ports(uint16_t first, uint16_t count) override
    {
        Message request(Op::acquire_ports);
        request.put(first).put(count);
        Message reply = call(request);
        return !failed_call(reply);
    }

    bool read_port(uint16_t address, uint8_t* value) override
    {
        Message request(Op::read_port);
        request.put(address);
        Message reply = call(request);
        if (failed_call(reply))
            return false;
        *value = reply.get<uint8_t>();
        return true;
    }

    bool write_port(uint16_t address, uint8_t value) override
    {
        Message request(Op::write_port);
        request.put(address).put(value);
        Message reply = call(request);
        return !failed_call(reply);
    }

    double simulated_time() override
    {
        Message request(Op::simulated_time);
        Message reply = call(request);
        // 0 is the time when the service cannot be reached.
        return failed_call(reply) ? 0 : reply.get<double>();
    }

    void set_time_scale(double scale) override
    {
        Message request(Op::set_time_scale);
        request.put(scale);
        // These calls return nothing, so the reply is not looked at and a lost service goes
        // unnoticed.
        call(request);
    }

    void advance_time(double seconds) override
    {
        Message request(Op::advance_time);
        request.put(seconds);
        call(request);
    }

    std::optional<double> quantity(const std::string& name) override
    {
        Message request(Op::quantity);
        request.put(name);
        Message reply = call(request);
        // A flag byte says whether the quantity exists; the double follows only when it is
        // nonzero.
        if (failed_call(reply) || reply.get<uint8_t>() == 0)
            return std::nullopt;
        return reply.get<double>();
    }

    void set_quantity(const std::string& name, double value) override
    {
        Message request(Op::set_quantity);
        request.put(name).put(value);
        call(request);
    }

    bool set_plugged(const std::string& device, bool plugged, std::optional<double> at) override
    {
        Message request(Op::set_plugged);
        // The time always travels, as 0 when absent, after a flag byte saying whether it counts,
        // so the message has the same layout either way.
        request.put(device).put(uint8_t(plugged)).put(uint8_t(at.has_value())).put(at.value_or(0));
        Message reply = call(request);
        return !failed_call(reply);
    }

    bool add_faults(const std::string& device, const std::string& faults,
                    std::string* error) override
    {
        Message request(Op::add_faults);
        request.put(device).put(faults);
        Message reply = call(request);
        if (!failed_call(reply))
            return true;
        // A refusal carries its reason as text after the result. An empty reason, as when the
        // reply was lost, is replaced with a fixed one.
        if (error) {
            *error = reply.text();
            if (error->empty())
                *error = "the simulator service is gone";
        }
        return false;
    }

    void clear_faults(const std::string& device) override
    {
        Message request(Op::clear_faults);
        request.put(device);
        call(request);
    }

    bool settle_serial_line(const std::string& port, uint32_t real_ms) override
    {
        Message request(Op::settle_serial_line);
        request.put(port).put(real_ms);
        Message reply = call(request);
        return !failed_call(reply);
    }

    std::string serial_pty_path(const std::string& port) override
    {
        Message request(Op::serial_pty_path);
        request.put(port);
        Message reply = call(request);
        return failed_call(reply) ? "" : reply.text();
    }

private:
    // A request on a connection of the pool (a new one when none is idle);
    // an empty reply when the service is gone.
    Message call(Message& request)
    {
        zp::connection_handle c = take();
        Message reply;
        if (c == zp::invalid_connection)
            return reply;
        // A connection goes back to the pool only after a full exchange. One that failed
        // mid-message is closed, since its stream may be out of step.
        if (service::send(c, request) && service::receive(c, &reply)) {
            give_back(c);
            return reply;
        }
        zp::connection_close(c);
        return Message();
    }

    zp::connection_handle take()
    {
        {
            // The lock covers only the pool; connecting happens outside it, so a slow connect
            // holds up no other caller.
            zp::MutexLock lock(mutex_);
            if (!idle_.empty()) {
                const zp::connection_handle c = idle_.back();
                idle_.pop_back();
                return c;
            }
        }
        // With no idle connection a new one is opened, and it joins the pool after its first good
        // exchange. An invalid result makes call return an empty reply.
        return zp::local_connect(endpoint_.c_str());
    }

    void give_back(zp::connection_handle c)
    {
        zp::MutexLock lock(mutex_);
        idle_.push_back(c);
    }

    std::string endpoint_, description_;
    zp::Mutex mutex_;
    std::vector<zp::connection_handle> idle_;
};

// The text that tells descriptions apart: a file by its full path and what
// it holds (so a changed file gets a service of its own).
bool identity_of(std::string* description, std::string* identity, std::string* error)
{
    // "default", or a description whose first character is '{', is its own identity; anything else
    // is taken as a file's path.
    if (*description == "default" || (!description->empty() && (*description)[0] == '{')) {
        *identity = *description;
        return true;
    }
    char full[4096];
    const bool resolved = zp::full_path(description->c_str(), full, sizeof full);
    // A path that cannot be resolved, or a file that cannot be opened, is an error.
    std::ifstream in(resolved ? full : description->c_str(), std::ios::binary);
    if (!resolved || !in) {
        *error = "cannot read " + *description;
        return false;
    }
    // The description becomes the full path, so two relative names of one file share an endpoint.
    // The contents in the identity give a changed file an endpoint of its own.
    std::ostringstream text;
    text << in.rdbuf();
    *description = full;
    *identity = *description + '\n' + text.str();
    return true;
}

// What a simulation without a service answers: no devices.
class NoDevices : public Simulation {
public:
    // Every call answers as if nothing were plugged in: routes are absent, opens find no file, and
    // port access is denied.
    zp::DeviceRouter::claim route(const char*, bool, std::string*) override
    {
        return zp::DeviceRouter::claim::absent;
    }
    std::unique_ptr<OpenDevice> open(const char*) override
    {
        zp::set_last_error(zp::error_file_not_found);
        return nullptr;
    }
    std::vector<UsbInterface> usb_interfaces() override { return {}; }
    bool acquire_ports(uint16_t, uint16_t) override { return denied(); }
    bool read_port(uint16_t, uint8_t*) override { return denied(); }
    bool write_port(uint16_t, uint8_t) override { return denied(); }
    double simulated_time() override { return 0; }
    void set_time_scale(double) override {}
    void advance_time(double) override {}
    std::optional<double> quantity(const std::string&) override { return std::nullopt; }
    void set_quantity(const std::string&, double) override {}
    bool set_plugged(const std::string&, bool, std::optional<double>) override { return false; }
    bool add_faults(const std::string& device, const std::string&, std::string* error) override
    {
        if (error)
            *error = device + ": no such simulated device";
        return false;
    }
    void clear_faults(const std::string&) override {}
    bool settle_serial_line(const std::string&, uint32_t) override { return false; }
    std::string serial_pty_path(const std::string&) override { return ""; }

private:
    static bool denied()
    {
        // The port calls fail with access denied, as if the ports could not be acquired.
        zp::set_last_error(zp::error_access_denied);
        return false;
    }
};

}  // namespace

std::string service_endpoint(std::string* description, std::string* error)
{
    std::string identity;
    // An unreadable description gives an empty endpoint, with the reason in *error.
    return identity_of(description, &identity, error) ? service::endpoint_name(identity) : "";
}

std::shared_ptr<Simulation> connect_service(const std::string& description, std::string* error)
{
    std::string described = description, why;
    // The copy takes the resolved full path, and that path is what the service program is started
    // with.
    const std::string endpoint = service_endpoint(&described, &why);
    if (endpoint.empty()) {
        *error = why;
        // Even an unreadable description yields a working simulation with no devices, and the
        // reason is left in *error.
        return std::make_shared<NoDevices>();
    }
    auto service = std::make_shared<ServiceSimulation>(endpoint, described);
    std::string load_error;
    switch (service->start(&load_error, &why)) {
    case ServiceSimulation::Started::unsupported:
        // Null tells the caller the platform cannot host the service at all.
        return nullptr;
    case ServiceSimulation::Started::no:
        *error = why;
        return std::make_shared<NoDevices>();
    case ServiceSimulation::Started::yes:
        break;
    }
    // A description the service failed to load still returns the connected service; the load error
    // only goes into *error.
    if (!load_error.empty())
        *error = load_error;
    return service;
}

}  // namespace sim
