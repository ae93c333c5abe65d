// The fuzz input read as one conversation with a device: the harness's
// choices (which call to make next, with which arguments) and the device's
// answers, taken from the front of the input in the order they are needed.
//
// An answer to a read of n bytes (a reply, a descriptor, a row) starts with
// a byte that says how the read goes:
//   0x00-0xBF  the whole reply: n bytes follow
//   0xC0-0xDF  the whole reply and then some: n bytes, a count byte c, and
//              c % 16 + 1 more bytes the device sends after the reply (a
//              serial line keeps them for the next read; elsewhere they are
//              lost)
//   0xE0-0xEF  a short reply: a 24-bit count m (least significant byte
//              first), then m % (n + 1) bytes
//   0xF0-0xFF  the read fails
// A reply that the input ends in the middle of is as much of it as there
// is.  A write takes one byte: below 0xF0 it succeeds, else it fails; so does
// opening a device (else there is no such device).  A port
// register read takes the byte read.  Other bytes missing at the end of
// the input read as 0; once the input is spent the device is gone, and every
// read and write fails.
//
// Choices are taken in the order the harness asks for them, one statement
// at a time: never two in one expression whose order the language leaves
// open (a call's arguments), or two compilers would read one input two ways.
//
// The same conversation can be recorded from a real (simulated) device, to
// make seed inputs that begin where a working device leads: the choices
// then come from a plan (the input), the answers from the device, and both
// are written out in the form above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

class Script {
public:
    // Plays `data`; when `recording`, takes the choices from `data` (the
    // plan) and records the answers the device gives.
    Script(const uint8_t* data, size_t size, bool recording = false);

    bool recording() const { return recording_; }
    // Nothing left: no more choices (and, when playing, no device).
    bool exhausted() const { return at_ >= size_; }

    // ---- The harness's choices ------------------------------------------
    uint8_t choose();
    uint16_t choose16();
    uint32_t choose32();
    // A number as callers mostly pass them: small (0 to 223) for most
    // bytes; after a byte from 0xE0 on, any 32-bit value.
    int32_t choose_int();
    // One of `count` things.
    unsigned choose_below(unsigned count) { return count ? choose() % count : 0; }

    // ---- The device's answers (playing) -----------------------------------
    struct Answer {
        bool ok;
        uint32_t length;            // bytes of the reply that arrived
        std::vector<uint8_t> more;  // bytes sent after the reply
    };
    // The answer to a read of `size` bytes, written to `out`.
    Answer read(uint8_t* out, uint32_t size);
    // Whether a write goes through, or a device is there to open.
    bool write();
    // A register's value; false once the device is gone.
    bool port(uint8_t* value);

    // ---- The device's answers (recording) ----------------------------------
    void record_read(const uint8_t* data, uint32_t size, uint32_t got, bool ok);
    void record_write(bool ok);  // and opens
    void record_port(uint8_t value);
    void record_byte(uint8_t value);
    const std::vector<uint8_t>& recorded() const { return recorded_; }

    // A raw byte of the conversation (the device's, when playing).
    uint8_t next();

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool recording_;
    std::vector<uint8_t> recorded_;
};

}  // namespace fuzz
