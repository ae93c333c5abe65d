// How a process and the simulator service talk: each request is one
// message (its operation and its fields), each answered by one reply (the
// result, the system's error number, then the operation's results).  A
// message travels as its length (4 bytes) and its bytes, in the machine's
// own byte order: both ends run on one machine.
//
// A connection serves either the calls that name no device (routing,
// enumeration, port registers, the clock and the world), one after the
// other, or one device file: its first request opens the file, the
// following ones use it, and the file closes when the connection ends, so a
// process that dies leaves nothing open in the service.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.h"

namespace sim::service {

// Bumped whenever a message changes; a client and a service of different
// versions do not talk (the endpoint's name carries it).
constexpr uint32_t protocol_version = 2;

enum class Op : uint8_t {
    hello = 1,  // -> the description's error ("" when it was read)
    route,      // path, serial in process -> claim, system path
    open,       // path: this connection serves the device file from now on
    control,    // code, input, output buffer -> returned output
    read,       // size -> data
    write,      // data -> count written
    configure_serial,
    set_serial_timeouts,
    drop_serial_input,
    usb_interfaces,  // -> count, then path and service of each
    acquire_ports,
    read_port,
    write_port,
    simulated_time,
    set_time_scale,
    advance_time,
    quantity,
    set_quantity,
    set_plugged,
    add_faults,    // device, faults -> error text when refused
    clear_faults,  // device
    settle_serial_line,
    serial_pty_path,
    stop,  // the service ends
};

// A message's bytes, written and read field by field.  Reading past the end
// makes it bad (every later read gives zeros).
class Message {
public:
    Message() = default;
    explicit Message(Op op) { put(uint8_t(op)); }

    template <typename T>
    Message& put(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        const size_t at = bytes_.size();
        bytes_.resize(at + sizeof value);
        std::memcpy(bytes_.data() + at, &value, sizeof value);
        return *this;
    }
    Message& put(const std::string& text);
    Message& put_bytes(const void* data, uint32_t size);

    template <typename T>
    T get()
    {
        static_assert(std::is_arithmetic_v<T>);
        T value{};
        if (bytes_.size() - at_ < sizeof value) {
            bad_ = true;
            at_ = bytes_.size();
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string text();
    // The bytes of a field; none when the message is bad.
    std::vector<uint8_t> bytes();

    bool bad() const { return bad_; }
    std::vector<uint8_t>& raw() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    bool bad_ = false;
};

// The longest message either end takes (an image read is at most a few
// hundred kilobytes).
constexpr uint32_t largest_message = 64u << 20;

bool send(zp::connection_handle connection, Message& message);
bool receive(zp::connection_handle connection, Message* message);

// The endpoint for a description's devices: "zeb-sim-" and a digest of the
// description (for a file: its full path and its contents) and of the
// protocol's version.
std::string endpoint_name(const std::string& identity);

}  // namespace sim::service
