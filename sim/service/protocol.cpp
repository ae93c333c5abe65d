/*
 * Writes and reads a message's variable-length fields, each a 4-byte length and then its bytes,
 * and sends and receives whole messages framed by their length. It also names an endpoint by a
 * 64-bit FNV-1a digest of an identity and the protocol version.
 */
#include "sim/service/protocol.h"

#include <cstdio>

namespace sim::service {

Message& Message::put(const std::string& text)
{
    return put_bytes(text.data(), uint32_t(text.size()));
}

Message& Message::put_bytes(const void* data, uint32_t size)
{
    put(size);
    const auto* p = static_cast<const uint8_t*>(data);
    if (size > 0)
        bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

std::vector<uint8_t> Message::bytes()
{
    const uint32_t size = get<uint32_t>();
    // The check subtracts rather than adds, so a huge length from a garbled message cannot
    // overflow at_ + size. A field that runs short marks the message bad and jumps to its end, so
    // every later read gives zeros.
    if (bad_ || bytes_.size() - at_ < size) {
        bad_ = true;
        at_ = bytes_.size();
        return {};
    }
    std::vector<uint8_t> out(bytes_.begin() + std::ptrdiff_t(at_),
                             bytes_.begin() + std::ptrdiff_t(at_ + size));
    at_ += size;
    return out;
}

std::string Message::text()
{
    const std::vector<uint8_t> b = bytes();
    return std::string(b.begin(), b.end());
}

bool send(zp::connection_handle connection, Message& message)
{
    const uint32_t size = uint32_t(message.raw().size());
    return zp::connection_send(connection, &size, sizeof size) &&
           zp::connection_send(connection, message.raw().data(), size);
}

bool receive(zp::connection_handle connection, Message* message)
{
    uint32_t size = 0;
    // A length above largest_message is refused before the buffer is resized, so a garbled length
    // never asks for gigabytes.
    if (!zp::connection_receive(connection, &size, sizeof size) || size > largest_message)
        return false;
    *message = Message();
    message->raw().resize(size);
    return zp::connection_receive(connection, message->raw().data(), size);
}

std::string endpoint_name(const std::string& identity)
{
    // FNV-1a, 64 bits: names a description, keeps no secret.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (char c : identity)
        mix(uint8_t(c));
    // The version's four bytes are mixed in low byte first, so a change of protocol_version
    // changes the name.
    for (int i = 0; i < 4; ++i)
        mix(uint8_t(protocol_version >> (8 * i)));
    char name[32];
    std::snprintf(name, sizeof name, "zeb-sim-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace sim::service
