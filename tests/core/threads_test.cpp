// Calls on different threads: a handle closed while other threads use it, and
// a long exchange on one handle beside calls on the others.  (These tests also
// run under ThreadSanitizer: what the threads share is atomic or locked.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "libzeb/base/memory.h"
#include "libzeb/core/commands.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"
#include "libzeb/include/libzeb.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/library_session.h"
#include "support/temp_dir.h"

namespace {

constexpr zeb_domain usb_camera = ZEB_IFACE_USB | ZEB_TYPE_CAMERA;
constexpr zeb_domain raw_usb = ZEB_IFACE_USB | ZEB_TYPE_RAW;

// A camera driver whose exposure is one exchange with the device, under its
// lock; its model is the device's serial text.
int exchanging_open(zeb_handle h)
{
    zeb_device* d = zeb_devices[h];
    d->model = zeb_mem_strdup(d->serial ? d->serial : "?");
    return d->model ? 0 : ZEB_ERR_NO_MEMORY;
}

int exchanging_command(zeb_handle h, int code, int, ...)
{
    if (code != ZEB_CMD_EXPOSE_FRAME)
        return ZEB_ERR_INVALID;
    uint8_t buffer[8] = {0x00, 0x01};
    int32_t w = 2, r = 2;
    return zeb_devices[h]->zeb_io(h, buffer, &w, &r);
}

const zeb_driver exchanging_camera = {exchanging_open, zeb_raw_close, exchanging_command};

std::string echo_devices(const std::vector<std::string>& names)
{
    std::string all;
    for (const auto& n : names) {
        if (!all.empty())
            all += ",";
        all += R"({"name": ")" + n + R"(", "product_id": 10, "model": "echo", "serial": "S-)" + n +
               R"("})";
    }
    return R"({"usb": [)" + all + "]}";
}

class Threads : public LibrarySession {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        zeb_set_driver_for_type(ZEB_TYPE_CAMERA, &exchanging_camera);
    }
    void TearDown() override
    {
        zeb_set_driver_for_type(ZEB_TYPE_CAMERA, nullptr);
        LibrarySession::TearDown();
    }
};

// ---- A handle closed while other threads call on it ----

struct Racer {
    std::atomic<bool>* stop;
    std::atomic<int> calls{0};
    std::atomic<int> unexpected{0};  // results other than 0 and -22
    std::atomic<int> refused{0};
    std::atomic<int> served{0};  // calls that reached the open device
};

void race_calls(void* arg)
{
    auto* r = static_cast<Racer*>(arg);
    while (!r->stop->load()) {
        char text[16];
        int32_t revision = 0;
        for (int32_t result :
             {ZEBExposeFrame(0), ZEBGetFWRevision(0, &revision), ZEBGetModel(0, text, sizeof text),
              ZEBGetSerialString(0, text, sizeof text)}) {
            r->calls++;
            if (result == ZEB_ERR_INVALID)
                r->refused++;
            else if (result != 0)
                r->unexpected++;
            else
                r->served++;
        }
    }
}

TEST_F(Threads, CallsRacingOpenAndCloseSeeTheDeviceOrAnEmptySlot)
{
    simulate(echo_devices({"zebcam0"}));
    std::atomic<bool> stop{false};
    Racer racers[3];
    zp::Thread threads[3];
    for (int i = 0; i < 3; ++i) {
        racers[i].stop = &stop;
        ASSERT_TRUE(threads[i].start(race_calls, &racers[i]));
    }
    auto served = [&] {
        int n = 0;
        for (const auto& r : racers)
            n += r.served.load();
        return n;
    };
    for (int cycle = 0; cycle < 50; ++cycle) {
        zeb_handle h = -1;
        const int before = served();
        ASSERT_EQ(ZEBOpen(&h, "zebcam0", usb_camera), 0);
        ASSERT_EQ(h, 0);
        // Close while calls are under way: once one has been served.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (served() == before && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ASSERT_EQ(ZEBClose(h), 0);
        log.clear();
    }
    stop = true;
    for (auto& t : threads)
        EXPECT_TRUE(t.join(10000));
    for (const auto& r : racers) {
        EXPECT_GT(r.calls.load(), 0);
        EXPECT_EQ(r.unexpected.load(), 0);
    }
    EXPECT_GE(served(), 50) << "every open was used by a racing call before its close";
    EXPECT_EQ(sim::open_handles(), 0);
}

// ---- A long exchange on one handle ----

struct Call {
    zeb_handle handle;
    std::atomic<bool> done{false};
    std::atomic<int32_t> result{1};
};

void expose(void* arg)
{
    auto* c = static_cast<Call*>(arg);
    c->result = ZEBExposeFrame(c->handle);
    c->done = true;
}

void close_handle(void* arg)
{
    auto* c = static_cast<Call*>(arg);
    c->result = ZEBClose(c->handle);
    c->done = true;
}

// True when the call has not ended within a tenth of a second.
bool still_waiting(const Call& c)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !c.done;
}

TEST_F(Threads, LongExchangeHoldsUpNeitherOtherHandlesNorTheTable)
{
    simulate(echo_devices({"zebslow0", "zebfast0", "zebother0"}));
    zeb_handle slow = -1, slow_lock = -1, fast = -1;
    ASSERT_EQ(ZEBOpen(&slow, "zebslow0", usb_camera), 0);
    ASSERT_EQ(ZEBOpen(&slow_lock, "zebslow0", raw_usb), 0);
    ASSERT_EQ(ZEBOpen(&fast, "zebfast0", usb_camera), 0);

    // The slow device's lock is held here, so an exposure on it waits inside
    // its exchange as long as this test likes.
    ASSERT_EQ(ZEBLockDevice(slow_lock), 0);
    Call exposure{slow};
    zp::Thread exposing;
    ASSERT_TRUE(exposing.start(expose, &exposure));
    ASSERT_TRUE(still_waiting(exposure));

    // Meanwhile other handles and the table serve as usual.
    EXPECT_EQ(ZEBExposeFrame(fast), 0);
    int32_t revision = 0;
    EXPECT_EQ(ZEBGetFWRevision(fast, &revision), 0);
    zeb_handle other = -1;
    ASSERT_EQ(ZEBOpen(&other, "zebother0", usb_camera), 0);
    EXPECT_EQ(ZEBExposeFrame(other), 0);
    EXPECT_EQ(ZEBClose(other), 0);
    EXPECT_EQ(ZEBClose(fast), 0);
    EXPECT_TRUE(still_waiting(exposure));

    // A close of the busy handle waits for the exposure; from its start, the
    // handle is an empty slot to new calls.
    Call closing{slow};
    zp::Thread closer;
    ASSERT_TRUE(closer.start(close_handle, &closing));
    ASSERT_TRUE(still_waiting(closing));
    log.clear();
    EXPECT_EQ(ZEBGetFWRevision(slow, &revision), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[ZEBGetFWRevision] Attempt to use a NULL device (" +
                                    std::to_string(slow) + ")"));

    // Once the lock is free the exposure ends well, and then the close.
    EXPECT_EQ(ZEBUnlockDevice(slow_lock), 0);
    ASSERT_TRUE(exposing.join(10000));
    EXPECT_EQ(exposure.result.load(), 0);
    ASSERT_TRUE(closer.join(10000));
    EXPECT_EQ(closing.result.load(), 0);
    EXPECT_EQ(zeb_devices[slow], nullptr);
}

}  // namespace

// ---- The log's file, moved while other threads write lines ----

struct Mover {
    std::string files[2];
    std::atomic<bool>* stop;
};

void move_log(void* arg)
{
    auto* m = static_cast<Mover*>(arg);
    for (int i = 0; !m->stop->load(); ++i)
        ZEBSetDebugLevel(i % 3 == 2 ? nullptr : m->files[i % 3].c_str(), i % 3 == 2 ? 0 : 1);
}

TEST_F(Threads, LogFileMovesWhileOtherThreadsWriteLines)
{
    TempDir dir;
    std::atomic<bool> stop{false};
    Mover movers[2] = {{{dir.file("a.txt"), dir.file("b.txt")}, &stop},
                       {{dir.file("b.txt"), dir.file("a.txt")}, &stop}};
    zp::Thread threads[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(threads[i].start(move_log, &movers[i]));
    for (int i = 0; i < 2000; ++i) {
        int32_t revision = 0;
        ZEBGetFWRevision(40, &revision);  // a warning line each time
    }
    stop = true;
    for (auto& t : threads)
        EXPECT_TRUE(t.join(10000));
    ZEBSetDebugLevel(nullptr, 0);

    EXPECT_FALSE(log.contains("Invalid pointer not found")) << "a path was released twice";
    expect_nothing_left();  // and none was left behind
    for (const char* name : {"a.txt", "b.txt"}) {
        std::string content = read_file(dir.file(name)), line;
        size_t start = 0;
        for (size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
            LogLine parsed;
            EXPECT_TRUE(parse_log_line(content.substr(start, end - start + 1), parsed))
                << name << ": " << content.substr(start, end - start);
        }
        EXPECT_EQ(start, content.size()) << name << " ends in the middle of a line";
    }
}
