/*
 * Reads the input front to back through one cursor, at_, that the harness's choices and the
 * device's answers share. When recording, each choice is also appended to recorded_, and the
 * record_ methods append the device's answers in the byte form that read, write and port decode. A
 * recording therefore plays back as the same conversation.
 */
#include "fuzz/support/script.h"

#include <cstring>

namespace fuzz {

namespace {

// The lowest byte of each range in the answer format; read and record_read compare against them as
// thresholds.
enum : uint8_t {
    whole_reply = 0x00,
    reply_and_more = 0xC0,
    short_reply = 0xE0,
    failed = 0xF0,
};

}  // namespace

Script::Script(const uint8_t* data, size_t size, bool recording)
    : data_(data), size_(size), recording_(recording)
{
}

// Past the end every byte reads as 0, so a spent input still gives choices, all of them 0.
uint8_t Script::next() { return at_ < size_ ? data_[at_++] : 0; }

uint8_t Script::choose()
{
    const uint8_t c = next();
    if (recording_)
        recorded_.push_back(c);
    return c;
}

uint16_t Script::choose16()
{
    const uint16_t low = choose();
    return uint16_t(low | choose() << 8);
}

uint32_t Script::choose32()
{
    const uint32_t low = choose16();
    return low | uint32_t(choose16()) << 16;
}

int32_t Script::choose_int()
{
    const uint8_t c = choose();
    // Bytes 0x00 to 0xDF are the value itself; from 0xE0 on, four more bytes follow, low first: E5
    // 01 00 00 80 gives 0x80000001, a negative int.
    return c < 0xE0 ? int32_t(c) : int32_t(choose32());
}

Script::Answer Script::read(uint8_t* out, uint32_t size)
{
    if (exhausted())
        return {false, 0, {}};
    const uint8_t how = next();
    if (how >= failed)
        return {false, 0, {}};
    uint32_t length = size;
    if (how >= short_reply) {
        uint32_t m = next();
        m |= uint32_t(next()) << 8;
        m |= uint32_t(next()) << 16;
        // m % (size + 1) gives 0 to size bytes: for a read of 8, m = 20 gives 20 % 9 = 2 bytes.
        length = m % (size + 1);
    }
    // A reply cut by the end of the input is as much of it as there is.
    if (length > size_ - at_)
        length = uint32_t(size_ - at_);
    std::memcpy(out, data_ + at_, length);
    at_ += length;
    Answer answer{true, length, {}};
    // Only the 0xC0 to 0xDF range appends trailing bytes, 1 to 16 of them.
    if (how >= reply_and_more && how < short_reply) {
        const uint32_t more = next() % 16u + 1;
        for (uint32_t i = 0; i < more; ++i)
            answer.more.push_back(next());
    }
    return answer;
}

bool Script::write() { return !exhausted() && next() < failed; }

bool Script::port(uint8_t* value)
{
    if (exhausted())
        return false;
    *value = next();
    return true;
}

void Script::record_read(const uint8_t* data, uint32_t size, uint32_t got, bool ok)
{
    if (!ok) {
        recorded_.push_back(failed);
        return;
    }
    got = got > size ? size : got;
    // got is below size here, so a replay computes got % (size + 1) = got and reads the same
    // number of bytes back.
    if (got < size) {
        recorded_.push_back(short_reply);
        for (int shift : {0, 8, 16})
            recorded_.push_back(uint8_t(got >> shift));
    } else {
        recorded_.push_back(whole_reply);
    }
    recorded_.insert(recorded_.end(), data, data + got);
}

void Script::record_write(bool ok) { recorded_.push_back(ok ? whole_reply : failed); }

void Script::record_port(uint8_t value) { recorded_.push_back(value); }

void Script::record_byte(uint8_t value) { recorded_.push_back(value); }

}  // namespace fuzz
