/*
 * Collects the bytes the host writes to the command OUT endpoint, cuts them into whole requests by
 * the subclass's request_length, lets serve answer each in order, and queues the replies for reads
 * on the command IN endpoint; reads on other endpoints go to send_data. The put_ writers place
 * fixed-width fields in a reply, growing it with zeros as needed.
 */
#include <cstring>
#include <string>

#include "sim/devices/command_model.h"

namespace sim {

void CommandModel::receive(uint8_t endpoint, const uint8_t* data, size_t size)
{
    if (endpoint != out_endpoint_)
        return;
    pending_.insert(pending_.end(), data, data + size);
    // A request may arrive in pieces: serve it once it is whole.  A write
    // may hold many requests: those served go at the end, all at once.
    size_t at = 0;
    // Two bytes are needed before the word, and so the length, is known; with 5 bytes pending and
    // a length of 6, the request waits for the next write.
    while (pending_.size() - at >= 2) {
        const uint8_t* request = pending_.data() + at;
        const uint16_t word = uint16_t(request[0] << 8 | request[1]);
        const size_t length = request_length(word, pending_.size() - at);
        if (pending_.size() - at < length)
            break;
        reply_.clear();
        serve(word, request, length, reply_);
        // Once every earlier reply has been read, the buffers are swapped.
        if (replied_ == replies_.size()) {
            // Nothing waits: the reply becomes what waits (the buffers
            // trade places, so neither is made anew).
            replies_.swap(reply_);
            replied_ = 0;
        } else {
            // Otherwise the read bytes are dropped and the new reply goes after the unread ones,
            // so replies are read in request order.
            replies_.erase(replies_.begin(), replies_.begin() + long(replied_));
            replied_ = 0;
            replies_.insert(replies_.end(), reply_.begin(), reply_.end());
        }
        at += length;
    }
    // A trailing partial request stays at the front for the next write.
    pending_.erase(pending_.begin(), pending_.begin() + long(at));
}

size_t CommandModel::send(uint8_t endpoint, uint8_t* data, size_t size)
{
    if (endpoint != in_endpoint_)
        return send_data(endpoint, data, size);
    const size_t waiting = replies_.size() - replied_;
    // A short read leaves the rest waiting for the next send.
    const size_t n = size < waiting ? size : waiting;
    if (n)
        std::memcpy(data, replies_.data() + replied_, n);
    replied_ += n;
    return n;
}

static void grow(std::vector<uint8_t>& out, size_t end)
{
    if (out.size() < end)
        out.resize(end, 0);
}

void put_be16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    grow(out, at + 2);
    out[at] = uint8_t(value >> 8);
    out[at + 1] = uint8_t(value);
}

void put_le16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    grow(out, at + 2);
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

void put_le32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    grow(out, at + 4);
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void put_float(std::vector<uint8_t>& out, size_t at, double value)
{
    float f = float(value);
    uint32_t bits;
    // The float's bits go out little-endian.
    std::memcpy(&bits, &f, 4);
    put_le32(out, at, bits);
}

void put_text(std::vector<uint8_t>& out, size_t at, size_t field, const std::string& text)
{
    grow(out, at + field);
    // Text longer than the field is cut. Bytes past shorter text keep what the buffer held, which
    // is zeros where grow added them.
    std::memcpy(out.data() + at, text.data(), text.size() < field ? text.size() : field);
}

}  // namespace sim
