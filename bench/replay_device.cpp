/*
 * Wraps the current device router so that each device control request can be passed to the
 * simulator, recorded, or answered from memory. The constructor copies the previous router and
 * swaps in the wrappers for open, control, read, write and close; the destructor puts the previous
 * router back. All state lives in file-scope globals that the plain functions in the router can
 * reach. record() clears the recording. replay() keeps the recording and rewinds its cursor. Only
 * control changes with the mode; the other calls always go to the previous backend.
 */
#include "bench/replay_device.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libzeb/contract/kernel_driver.h"
#include "platform/platform.h"

namespace {

// One device control request and its answer.  The bytes it sent (the
// request record and, for a bulk write, the data) and the bytes it got
// back lie in the recording's arena.
struct Call {
    uint32_t code;
    // `sent_at` is where the request's input starts in the arena. For a bulk write, the data sent
    // follows directly at `sent_at + input_size`.
    size_t sent_at, input_size, output_size;
    bool written;  // a bulk write: `output` held data for the device
    bool result;
    uint32_t error;  // the failure's last error
    // `answer_at` stays 0 for a bulk write, since its answer copies no bytes. `returned` is the
    // count the device reported.
    size_t answer_at, returned;
};

enum class Mode { pass, record, replay };

struct Recording {
    Mode mode = Mode::pass;
    std::vector<Call> calls;
    std::vector<uint8_t> arena;
    // Index of the recorded call that the next replayed request is compared with.
    size_t next = 0;
    size_t mismatches = 0;
    double seconds = 0;  // spent answering from memory
};

Recording g_recording;
const zp::DeviceRouter* g_previous = nullptr;
zp::DeviceRouter g_replay;

// A device opened while the replay stood: the previous backend's handle.
struct Opened {
    zp::device_handle native;
};

Opened* opened(zp::device_handle h) { return reinterpret_cast<Opened*>(h); }

// Returns the offset of the appended bytes. An empty block adds nothing and returns the arena's
// end, so consecutive keeps lie back to back.
size_t keep(const void* bytes, size_t size)
{
    const size_t at = g_recording.arena.size();
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (size)
        g_recording.arena.insert(g_recording.arena.end(), b, b + size);
    return at;
}

// A zero-size block always matches, so no arena bytes are read for it.
bool same(size_t at, const void* bytes, size_t size)
{
    return size == 0 || std::memcmp(g_recording.arena.data() + at, bytes, size) == 0;
}

// Only a successful open is wrapped. The invalid handle comes back as it is.
zp::device_handle open(const char* path, unsigned access, unsigned share)
{
    const zp::device_handle native = g_previous->backend.open(path, access, share);
    if (native == zp::invalid_device)
        return native;
    return reinterpret_cast<zp::device_handle>(new Opened{native});
}

// The recorded answer to a request, when it is the recorded request.
bool answer(uint32_t code, const void* input, uint32_t input_size, void* output,
            uint32_t output_size, uint32_t* returned)
{
    Recording& r = g_recording;
    const bool bulk_write = code == ZEB_USB_IOCTL_BULK_WRITE;
    if (r.calls.empty()) {
        ++r.mismatches;
        zp::set_last_error(zp::error_gen_failure);
        return false;
    }
    const Call& c = r.calls[r.next];
    // The cursor advances before the comparison, so a mismatch still moves on. For example, with 3
    // calls recorded, `next` runs 0, 1, 2, 0 whatever the requests were.
    r.next = r.next + 1 == r.calls.size() ? 0 : r.next + 1;
    if (c.code != code || c.input_size != input_size || c.output_size != output_size ||
        !same(c.sent_at, input, input_size) ||
        (bulk_write && !same(c.sent_at + input_size, output, output_size))) {
        ++r.mismatches;
        zp::set_last_error(zp::error_gen_failure);
        return false;
    }
    // The request matched, so `output_size` is the one it was recorded with. A bulk write copies
    // nothing back.
    if (!bulk_write && c.returned)
        std::memcpy(output, r.arena.data() + c.answer_at, c.returned);
    *returned = uint32_t(c.returned);
    if (!c.result)
        zp::set_last_error(c.error);
    return c.result;
}

bool control(zp::device_handle h, uint32_t code, const void* input, uint32_t input_size,
             void* output, uint32_t output_size, uint32_t* returned)
{
    Recording& r = g_recording;
    const bool bulk_write = code == ZEB_USB_IOCTL_BULK_WRITE;
    // In replay the handle is never used; only the time spent in answer is added to `seconds`.
    if (r.mode == Mode::replay) {
        const auto start = std::chrono::steady_clock::now();
        const bool result = answer(code, input, input_size, output, output_size, returned);
        r.seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }
    const bool result = g_previous->backend.control(opened(h)->native, code, input, input_size,
                                                    output, output_size, returned);
    if (r.mode == Mode::record) {
        // Input is kept first so that a bulk write's data lands right after it, where answer
        // compares it.
        Call c{code,   keep(input, input_size),       input_size, output_size, bulk_write,
               result, result ? 0 : zp::last_error(), 0,          *returned};
        if (bulk_write)
            keep(output, output_size);
        else
            c.answer_at = keep(output, *returned);
        r.calls.push_back(c);
        // Set again after the arena and the call list have grown, so the caller reads the device's
        // error.
        if (!result)
            zp::set_last_error(c.error);
    }
    return result;
}

bool close(zp::device_handle h)
{
    Opened* o = opened(h);
    const bool result = g_previous->backend.close(o->native);
    delete o;
    return result;
}

bool read(zp::device_handle h, void* data, uint32_t size, uint32_t* got)
{
    return g_previous->backend.read(opened(h)->native, data, size, got);
}

bool write(zp::device_handle h, const void* data, uint32_t size, uint32_t* put)
{
    return g_previous->backend.write(opened(h)->native, data, size, put);
}

}  // namespace

ReplayDevice::ReplayDevice()
{
    g_previous = zp::device_router();
    // With nothing installed, the destructor finds another router and restores none.
    if (!g_previous) {
        std::fprintf(stderr, "replay device: no simulator to record from\n");
        return;
    }
    g_recording = Recording{};
    g_replay = *g_previous;
    g_replay.backend.open = open;
    g_replay.backend.control = control;
    g_replay.backend.read = read;
    g_replay.backend.write = write;
    g_replay.backend.close = close;
    // Serial lines are no concern of a USB camera's recording.
    g_replay.backend.configure_serial = nullptr;
    g_replay.backend.set_serial_timeouts = nullptr;
    g_replay.backend.drop_serial_input = nullptr;
    zp::set_device_router(&g_replay);
}

ReplayDevice::~ReplayDevice()
{
    // Restores only when the replay is still in place, so a router installed since then is left
    // alone.
    if (zp::device_router() == &g_replay)
        zp::set_device_router(g_previous);
    g_recording = Recording{};
}

void ReplayDevice::record()
{
    g_recording = Recording{};
    g_recording.mode = Mode::record;
}

void ReplayDevice::replay()
{
    g_recording.mode = Mode::replay;
    // The recording itself is kept; only the cursor and the counters restart.
    g_recording.next = 0;
    g_recording.mismatches = 0;
    g_recording.seconds = 0;
}

size_t ReplayDevice::recorded() const { return g_recording.calls.size(); }

size_t ReplayDevice::mismatches() const { return g_recording.mismatches; }

double ReplayDevice::seconds() const { return g_recording.seconds; }
