// The simulator service: a thread per connection answers its requests from
// the simulation of one bus (sim/bus/simulation.h); a connection that
// opened a device file serves that file until it ends.
#include "sim/service/service_server.h"

#include <atomic>
#include <list>
#include <memory>

#include "sim/bus/bus.h"
#include "sim/bus/simulation.h"
#include "sim/service/protocol.h"

namespace sim {
namespace {

using service::Message;
using service::Op;

// How often the service looks whether it has been idle long enough.
constexpr uint32_t look_ms = 100;
// How long a service started beside another that is ending waits for the
// endpoint to be free.
constexpr uint32_t endpoint_wait_ms = 3000;

// Real seconds elapsed since a zp::perf_counter() reading: the tick difference divided by ticks
// per second, so 2,000,000 ticks at a frequency of 10,000,000 read as 0.2 s.
double seconds_since(int64_t counter)
{
    return double(zp::perf_counter() - counter) / double(zp::perf_frequency());
}

class Service;

// One connection and the thread that serves it.
struct Session {
    Service* service = nullptr;
    zp::connection_handle connection = zp::invalid_connection;
    zp::Thread thread;
    // Set last by the serving thread, after its device and connection are released; reap(0) joins
    // only the sessions that have set it.
    std::atomic<bool> done{false};
    std::unique_ptr<OpenDevice> device;  // the file this connection opened
};

class Service {
public:
    Service(std::shared_ptr<Bus> bus, std::string load_error)
        : bus_(bus), simulation_(simulate_bus(bus)), load_error_(std::move(load_error))
    {
    }

    void run(zp::LocalListener& listener, double linger_seconds)
    {
        // Time of the last turn on which some session existed. The service ends only once no
        // session has existed for linger_seconds, and this is checked about every look_ms because
        // accept() waits at most that long. With a linger of 10, it ends between 10 and roughly
        // 10.1 s after the last session is reaped.
        int64_t busy = zp::perf_counter();
        // stop_ is set by a session thread on Op::stop and is seen here at the next turn, within
        // about look_ms.
        while (!stop_) {
            const zp::connection_handle c = listener.accept(look_ms);
            if (c != zp::invalid_connection)
                start_session(c);
            reap(0);
            if (!sessions_.empty())
                busy = zp::perf_counter();
            else if (seconds_since(busy) >= linger_seconds)
                break;
        }
        // Nobody new; everyone connected learns that the service is gone,
        // and what waits on a device ends.
        listener.close();
        // Shutting each connection down makes its thread's receive() fail, so every session loop
        // ends. Stopping the clock releases requests waiting on simulated time, and only then can
        // reap(wait_forever) join every thread.
        for (auto& s : sessions_)
            zp::connection_shutdown(s->connection);
        bus_->clock->stop();
        reap(zp::wait_forever);
    }

    // One request: the reply's result, error and fields.
    Message answer(Session& s, Message& request)
    {
        Message body;
        const Op op = Op(request.get<uint8_t>());
        // A request read past its end fails both before serving and after it, so a request with
        // too few fields fails even when the op itself succeeded.
        const bool ok = !request.bad() && serve(s, op, request, body) && !request.bad();
        Message reply;
        // Result byte, then the error (0 on success, else zp::last_error()), then the body serve()
        // wrote. Failures can fill that body too, as add_faults does with its error text.
        reply.put(uint8_t(ok)).put(uint32_t(ok ? 0 : zp::last_error()));
        reply.raw().insert(reply.raw().end(), body.raw().begin(), body.raw().end());
        return reply;
    }

private:
    static void serve_session(void* arg)
    {
        auto* s = static_cast<Session*>(arg);
        Message request;
        // One request, one reply, until the peer closes, the connection is shut down, or a reply
        // cannot be sent.
        while (service::receive(s->connection, &request)) {
            Message reply = s->service->answer(*s, request);
            if (!service::send(s->connection, reply))
                break;
        }
        // The device is released before the connection closes and before done is set, so a reaped
        // session holds no open file.
        s->device.reset();
        zp::connection_close(s->connection);
        s->done = true;
    }

    void start_session(zp::connection_handle c)
    {
        auto s = std::make_unique<Session>();
        s->service = this;
        s->connection = c;
        // If no thread starts, the connection is closed and the Session is freed with s; it never
        // enters sessions_.
        if (!s->thread.start(serve_session, s.get())) {
            zp::connection_close(c);
            return;
        }
        sessions_.push_back(std::move(s));
    }

    // Ends the threads of the sessions that are over (waiting at most
    // `wait_ms` for each).
    void reap(uint32_t wait_ms)
    {
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            Session& s = **it;
            // With wait_ms 0 only finished sessions are joined, so the accept loop never blocks.
            // With a wait, every session is joined, and one that has not ended within it stays
            // listed.
            if ((s.done || wait_ms != 0) && s.thread.join(wait_ms))
                it = sessions_.erase(it);
            else
                ++it;
        }
    }

    bool serve(Session& s, Op op, Message& in, Message& out)
    {
        switch (op) {
        case Op::hello:
            // Empty when the description was read; otherwise it tells clients why the service has
            // no devices.
            out.put(load_error_);
            return true;
        case Op::stop:
            // Only sets the flag; run() sees it at its next turn and then ends every session.
            stop_ = true;
            return true;
        case Op::open:
            return open(s, in.text());
        case Op::control:
        case Op::read:
        case Op::write:
        case Op::configure_serial:
        case Op::set_serial_timeouts:
        case Op::drop_serial_input:
            return device_request(s, op, in, out);
        default:
            // Every other op, unknown ones included, goes to the simulation as a whole.
            return simulation_request(op, in, out);
        }
    }

    bool open(Session& s, const std::string& path)
    {
        // A session holds at most one device file; a second open fails with error_invalid_function
        // and the first stays open.
        if (s.device) {
            zp::set_last_error(zp::error_invalid_function);
            return false;
        }
        s.device = simulation_->open(path.c_str());
        return s.device != nullptr;
    }

    static bool device_request(Session& s, Op op, Message& in, Message& out)
    {
        // Device ops need an earlier successful open on this same connection.
        if (!s.device) {
            zp::set_last_error(zp::error_invalid_handle);
            return false;
        }
        OpenDevice& d = *s.device;
        switch (op) {
        case Op::control: {
            const uint32_t code = in.get<uint32_t>();
            const std::vector<uint8_t> input = in.bytes();
            // The caller's output buffer travels in full, so the device sees its size and starting
            // contents. The reply carries only the returned length, capped at that size: with 16
            // bytes sent and 20 returned, 16 come back.
            std::vector<uint8_t> output = in.bytes();  // as the caller's buffer holds it
            if (in.bad()) {
                zp::set_last_error(zp::error_invalid_parameter);
                return false;
            }
            const uint32_t size = uint32_t(output.size());
            uint32_t returned = 0;
            const bool ok =
                d.control(code, input.empty() ? nullptr : input.data(), uint32_t(input.size()),
                          output.empty() ? nullptr : output.data(), size, &returned);
            out.put_bytes(output.data(), returned < size ? returned : size);
            return ok;
        }
        case Op::read: {
            const uint32_t size = in.get<uint32_t>();
            // The size is bounded by service::largest_message before a buffer of that size is
            // allocated.
            if (in.bad() || size > service::largest_message) {
                zp::set_last_error(zp::error_invalid_parameter);
                return false;
            }
            std::vector<uint8_t> data(size);
            uint32_t got = 0;
            const bool ok = d.read(data.data(), size, &got);
            out.put_bytes(data.data(), got < size ? got : size);
            return ok;
        }
        case Op::write: {
            const std::vector<uint8_t> data = in.bytes();
            uint32_t put = 0;
            const bool ok = d.write(data.data(), uint32_t(data.size()), &put);
            // The reply carries the count written, even when the write failed.
            out.put(put);
            return ok;
        }
        case Op::configure_serial:
            return d.configure_serial(in.get<uint32_t>());
        // Three uint32 fields in this order: interval, per-byte, constant.
        case Op::set_serial_timeouts: {
            zp::serial_timeouts t{};
            t.interval_ms = in.get<uint32_t>();
            t.per_byte_ms = in.get<uint32_t>();
            t.constant_ms = in.get<uint32_t>();
            return d.set_serial_timeouts(t);
        }
        // Only drop_serial_input reaches here, since serve() routes just these six ops to this
        // function.
        default:
            return d.drop_serial_input();
        }
    }

    bool simulation_request(Op op, Message& in, Message& out)
    {
        Simulation& sim = *simulation_;
        switch (op) {
        case Op::route: {
            const std::string path = in.text();
            const bool in_process = in.get<uint8_t>() != 0;
            std::string other;
            // The reply is the route result as a byte, then the other path that route() filled.
            out.put(uint8_t(sim.route(path.c_str(), in_process, &other))).put(other);
            return true;
        }
        case Op::usb_interfaces: {
            const auto list = sim.usb_interfaces();
            // A count, then each interface's path and service.
            out.put(uint32_t(list.size()));
            for (const auto& d : list)
                out.put(d.path).put(d.service);
            return true;
        }
        case Op::acquire_ports: {
            // Fields are read into locals first because the evaluation order of a call's arguments
            // is unspecified, while the message must be read in order. The same holds for
            // write_port, set_quantity and settle_serial_line below.
            const uint16_t first = in.get<uint16_t>();
            return sim.acquire_ports(first, in.get<uint16_t>());
        }
        case Op::read_port: {
            uint8_t value = 0;
            const bool ok = sim.read_port(in.get<uint16_t>(), &value);
            out.put(value);
            return ok;
        }
        case Op::write_port: {
            const uint16_t address = in.get<uint16_t>();
            return sim.write_port(address, in.get<uint8_t>());
        }
        case Op::simulated_time:
            out.put(sim.simulated_time());
            return true;
        case Op::set_time_scale:
            sim.set_time_scale(in.get<double>());
            return true;
        case Op::advance_time:
            sim.advance_time(in.get<double>());
            return true;
        case Op::quantity: {
            const auto value = sim.quantity(in.text());
            // A presence byte, then the value, which is 0 when there is no such quantity.
            out.put(uint8_t(value.has_value())).put(value.value_or(0));
            return true;
        }
        case Op::set_quantity: {
            const std::string name = in.text();
            sim.set_quantity(name, in.get<double>());
            return true;
        }
        case Op::set_plugged: {
            const std::string device = in.text();
            const bool plugged = in.get<uint8_t>() != 0;
            const bool timed = in.get<uint8_t>() != 0;
            const double at = in.get<double>();
            if (in.bad() || !sim.set_plugged(device, plugged,
                                             timed ? std::optional<double>(at) : std::nullopt)) {
                zp::set_last_error(zp::error_file_not_found);
                return false;
            }
            return true;
        }
        case Op::add_faults: {
            const std::string device = in.text();
            const std::string faults = in.text();
            std::string error;
            if (in.bad() || !sim.add_faults(device, faults, &error)) {
                // On failure the body carries the reason: the simulation's error text, or "a bad
                // request" when fields were missing.
                out.put(in.bad() ? std::string("a bad request") : error);
                zp::set_last_error(zp::error_invalid_parameter);
                return false;
            }
            return true;
        }
        case Op::clear_faults: {
            const std::string device = in.text();
            // A bad request clears nothing yet still answers success.
            if (!in.bad())
                sim.clear_faults(device);
            return true;
        }
        case Op::settle_serial_line: {
            const std::string port = in.text();
            return sim.settle_serial_line(port, in.get<uint32_t>());
        }
        case Op::serial_pty_path:
            out.put(sim.serial_pty_path(in.text()));
            return true;
        default:
            // An op that no branch handles fails with error_invalid_function.
            zp::set_last_error(zp::error_invalid_function);
            return false;
        }
    }

    std::shared_ptr<Bus> bus_;
    std::shared_ptr<Simulation> simulation_;
    std::string load_error_;
    // Written by session threads on Op::stop and read by the accepting thread.
    std::atomic<bool> stop_{false};
    std::list<std::unique_ptr<Session>> sessions_;  // the accepting thread's alone
};

}  // namespace

ServiceEnd serve(const ServiceOptions& options, void (*ready)(const std::string& load_error))
{
    std::string load_error;
    std::shared_ptr<Bus> bus = read_description(options.description, &load_error);
    zp::LocalListener listener;
    // A service that is ending may still hold the endpoint for a moment.
    for (uint32_t waited = 0; !listener.listen(options.endpoint.c_str()); waited += 50) {
        if (zp::last_error() != zp::error_already_exists)
            return service_failed;
        if (waited >= endpoint_wait_ms)
            return service_already_runs;
        zp::sleep_ms(50);
    }
    // Called once listening succeeds and before the first accept, so a caller told that the
    // service is serving can connect.
    if (ready)
        ready(load_error);
    Service service(bus, load_error);
    // The linger comes from the options, else from the description's service object, else 10
    // seconds.
    service.run(listener, options.linger_seconds.value_or(bus->service_linger.value_or(10)));
    return service_ended;
}

}  // namespace sim
