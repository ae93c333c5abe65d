// The device lock: re-entrant for its thread, shared by every process that
// opens the same device name, and never left stuck by a holder that died.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libzeb/contract/kernel_driver.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "libzeb/include/libzeb_ext.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/device_interceptor.h"
#include "support/environment.h"
#include "support/library_session.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr zeb_domain raw_usb = ZEB_IFACE_USB | ZEB_TYPE_RAW;
const char description[] = R"({"usb": [{"name": "zeblock0", "product_id": 10, "serial": "L1"}]})";

class DeviceLock : public LibrarySession {
protected:
    void SetUp() override
    {
        write_file(description_file, description);
        LibrarySession::SetUp();
        simulate(description);
        ASSERT_EQ(ZEBOpen(&h, "zeblock0", raw_usb), 0);
    }
    TempDir dir;
    const std::string description_file = dir.file("devices.json");
    zeb_handle h = -1;
};

struct Contender {
    zeb_handle handle;
    std::atomic<bool> got{false};
};

void contend(void* arg)
{
    auto* c = static_cast<Contender*>(arg);
    if (ZEBLockDevice(c->handle) == 0) {
        c->got = true;
        ZEBUnlockDevice(c->handle);
    }
}

TEST_F(DeviceLock, HoldingThreadMayTakeItAgainOthersWait)
{
    ASSERT_EQ(ZEBLockDevice(h), 0);
    ASSERT_EQ(ZEBLockDevice(h), 0) << "re-entrant for the holder";

    // A second connection to the same name in this process shares the lock.
    zeb_handle second = -1;
    ASSERT_EQ(ZEBOpen(&second, "zeblock0", raw_usb), 0);
    Contender c{second};
    zp::Thread other;
    ASSERT_TRUE(other.start(contend, &c));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(c.got);
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(c.got) << "one acquisition is still held";
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    EXPECT_TRUE(other.join(5000));
    EXPECT_TRUE(c.got);
    ZEBClose(second);
}

TEST_F(DeviceLock, ReleasingALockNotHeldFails)
{
    EXPECT_EQ(ZEBUnlockDevice(h), ZEB_ERR_NO_DEVICE);
    ASSERT_EQ(log.messages("WARN").size(), 1u);
    EXPECT_EQ(log.messages("WARN")[0].rfind("Could not release mutex: ", 0), 0u);
}

TEST_F(DeviceLock, TwoProcessesTakeTurns)
{
    const std::string turns = dir.file("turns.txt");
    Process child("lock_holder", {description_file, "zeblock0", "take-turns", turns, "40"});
    ASSERT_TRUE(child.started());
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(ZEBLockDevice(h), 0);
        {
            std::ofstream(turns, std::ios::app) << "parent begin\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::ofstream(turns, std::ios::app) << "parent end\n";
        }
        ASSERT_EQ(ZEBUnlockDevice(h), 0);
    }
    ASSERT_EQ(child.wait(), 0);

    std::vector<std::string> lines;
    std::ifstream in(turns);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 160u);
    for (size_t i = 0; i < lines.size(); i += 2) {
        const std::string who = lines[i].substr(0, lines[i].find(' '));
        EXPECT_EQ(lines[i], who + " begin") << "line " << i;
        EXPECT_EQ(lines[i + 1], who + " end") << "turns interleaved at line " << i;
    }
}

TEST_F(DeviceLock, HolderThatDiesDoesNotBlockTheNext)
{
    const std::string ready = dir.file("locked");
    Process child("lock_holder", {description_file, "zeblock0", "hold", ready});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(wait_for_file(ready, 20000));
    child.kill();

    // The first taker learns the lock was abandoned and gets an error; the
    // lock is free again afterwards.
    EXPECT_EQ(ZEBLockDevice(h), ZEB_ERR_NO_DEVICE);
    ASSERT_EQ(log.messages("WARN").size(), 1u);
    EXPECT_EQ(log.messages("WARN")[0].rfind("Could not acquire mutex: ", 0), 0u);
    EXPECT_EQ(ZEBLockDevice(h), 0);
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
}

// ---- Waiting for a lock another program holds ----

// What a lock-wait handler was told, and what it answers.
struct WaitLog {
    std::vector<std::string> paths;
    std::vector<int32_t> waited, states;
    int give_up_after = 1000000;  // WAITING calls before it gives up
    std::string release_file;     // made at the second WAITING call
};

int32_t ZEBAPI note_wait(const char* device, int32_t waited_ms, int32_t state, void* context)
{
    auto* w = static_cast<WaitLog*>(context);
    w->paths.push_back(device);
    w->waited.push_back(waited_ms);
    w->states.push_back(state);
    const auto waiting = std::count(w->states.begin(), w->states.end(), ZEB_EXT_LOCK_WAITING);
    if (state == ZEB_EXT_LOCK_WAITING && waiting == 2 && !w->release_file.empty())
        std::ofstream(w->release_file) << "go\n";
    return waiting >= w->give_up_after ? 1 : 0;
}

class LockWaits : public DeviceLock {
protected:
    void TearDown() override
    {
        ZEBSetLockWaitHandler(nullptr, 0, nullptr);
        DeviceLock::TearDown();
    }
    // Another process holds the lock until `release` exists.
    std::unique_ptr<Process> hold_elsewhere()
    {
        auto holder = std::make_unique<Process>(
            "lock_holder",
            std::vector<std::string>{description_file, "zeblock0", "hold-until", ready, release});
        EXPECT_TRUE(holder->started());
        EXPECT_TRUE(wait_for_file(ready, 20000));
        return holder;
    }
    const std::string ready = dir.file("locked"), release = dir.file("release");
};

TEST_F(LockWaits, AHandlerThatGivesUpEndsTheWaitWithBusy)
{
    auto holder = hold_elsewhere();
    WaitLog w;
    w.give_up_after = 3;
    ASSERT_EQ(ZEBSetLockWaitHandler(note_wait, 20, &w), 0);
    EXPECT_EQ(ZEBLockDevice(h), ZEB_EXT_ERR_BUSY);
    ASSERT_EQ(w.states, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(w.paths[0], "\\\\.\\zeblock0");
    EXPECT_LE(w.waited[0], w.waited[1]);
    EXPECT_LE(w.waited[1], w.waited[2]);
    EXPECT_TRUE(log.has("WARN", "Gave up waiting for the lock of \\\\.\\zeblock0 after " +
                                    std::to_string(w.waited[2]) + " ms."));
    // An exchange gives up the same way, and moves nothing.
    w = WaitLog{};
    w.give_up_after = 1;
    uint8_t buffer[64] = {0x00, 0x01};
    int32_t written = 2, read = 6;
    EXPECT_EQ(zeb_devices[h]->zeb_io(h, buffer, &written, &read), ZEB_EXT_ERR_BUSY);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(read, 0);

    write_file(release, "go");
    EXPECT_EQ(holder->wait(), 0);
    EXPECT_EQ(ZEBLockDevice(h), 0) << "free again, and not abandoned";
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
}

TEST_F(LockWaits, AWaitThatEndsWithTheLockSaysSo)
{
    auto holder = hold_elsewhere();
    WaitLog w;
    w.release_file = release;  // the holder lets go after the second call
    ASSERT_EQ(ZEBSetLockWaitHandler(note_wait, 20, &w), 0);
    EXPECT_EQ(ZEBLockDevice(h), 0);
    ASSERT_GE(w.states.size(), 3u);
    EXPECT_EQ(w.states.back(), ZEB_EXT_LOCK_TAKEN);
    EXPECT_EQ(std::count(w.states.begin(), w.states.end(), ZEB_EXT_LOCK_TAKEN), 1);
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    EXPECT_EQ(holder->wait(), 0);

    // A lock that is free, or held by this thread, waits for nothing.
    w = WaitLog{};
    ASSERT_EQ(ZEBLockDevice(h), 0);
    ASSERT_EQ(ZEBLockDevice(h), 0);
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    EXPECT_TRUE(w.states.empty());
}

// Another thread of this process holding it is waited for alike.
TEST_F(LockWaits, AnotherThreadsHoldIsWaitedForAlike)
{
    zeb_handle second = -1;
    ASSERT_EQ(ZEBOpen(&second, "zeblock0", raw_usb), 0);
    ASSERT_EQ(ZEBLockDevice(h), 0);
    WaitLog w;
    w.give_up_after = 2;
    ASSERT_EQ(ZEBSetLockWaitHandler(note_wait, 20, &w), 0);
    struct Attempt {
        zeb_handle handle;
        int result = 1;
    } attempt{second};
    zp::Thread other;
    ASSERT_TRUE(other.start(
        [](void* a) {
            auto* at = static_cast<Attempt*>(a);
            at->result = ZEBLockDevice(at->handle);
        },
        &attempt));
    EXPECT_TRUE(other.join(10000));
    EXPECT_EQ(attempt.result, ZEB_EXT_ERR_BUSY);
    EXPECT_EQ(w.states.size(), 2u);
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    EXPECT_EQ(ZEBClose(second), 0);
}

TEST_F(LockWaits, InstallingAndRemovingTheHandler)
{
    WaitLog w;
    EXPECT_EQ(ZEBSetLockWaitHandler(note_wait, 0, &w), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBSetLockWaitHandler(note_wait, -5, &w), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBSetLockWaitHandler(nullptr, 0, nullptr), 0) << "none: waits without limit";
    // ZEBLibDetach removes it: a wait after the next attach is told nobody.
    ASSERT_EQ(ZEBSetLockWaitHandler(note_wait, 20, &w), 0);
    ZEBClose(h);
    ZEBLibDetach();
    ZEBLibAttach();
    ASSERT_EQ(ZEBOpen(&h, "zeblock0", raw_usb), 0);
    auto holder = hold_elsewhere();
    zp::Thread releaser;
    ASSERT_TRUE(releaser.start(
        [](void* file) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::ofstream(*static_cast<std::string*>(file)) << "go\n";
        },
        const_cast<std::string*>(&release)));
    EXPECT_EQ(ZEBLockDevice(h), 0);
    EXPECT_TRUE(w.states.empty());
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    EXPECT_TRUE(releaser.join(5000));
    EXPECT_EQ(holder->wait(), 0);
}

}  // namespace

#ifndef _WIN32
// Whether a byte can be read from `fd` within `ms` milliseconds.
bool readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

struct Attempt {
    zeb_handle handle;
    std::atomic<bool> got{false};
};

void try_lock(void* arg)
{
    auto* a = static_cast<Attempt*>(arg);
    if (ZEBLockDevice(a->handle) == 0) {
        a->got = true;
        ZEBUnlockDevice(a->handle);
    }
}

// A process forked (without exec) while it holds the lock: the child shares
// nothing of the parent's holding, neither its owner record nor its lock on
// the file, so it waits for the parent, and the parent then waits for it.
TEST_F(DeviceLock, ForkedChildWaitsForTheParentThenHoldsTheLockItself)
{
    ASSERT_EQ(ZEBLockDevice(h), 0);
    int to_parent[2], to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);  // a child that waits for ever ends here
        char c = ZEBLockDevice(h) == 0 ? 'L' : 'E';
        bool ok = write(to_parent[1], &c, 1) == 1 && c == 'L';
        ok = ok && read(to_child[0], &c, 1) == 1;  // hold until the parent has looked
        ok = ok && ZEBUnlockDevice(h) == 0;
        _exit(ok ? 0 : 1);
    }
    close(to_parent[1]);
    close(to_child[0]);

    EXPECT_FALSE(readable(to_parent[0], 200)) << "the child took a lock its parent holds";
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    char c = 0;
    ASSERT_TRUE(readable(to_parent[0], 10000)) << "the child never got the lock";
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    EXPECT_EQ(c, 'L');

    Attempt parent{h};
    zp::Thread waiter;
    ASSERT_TRUE(waiter.start(try_lock, &parent));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(parent.got) << "the parent took the lock its child holds";
    ASSERT_EQ(write(to_child[1], "x", 1), 1);
    EXPECT_TRUE(waiter.join(10000));
    EXPECT_TRUE(parent.got);

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    close(to_parent[0]);
    close(to_child[1]);
}
#endif

// ---- Every name the library accepts has a lock ----

// A kernel-driver name of `length` characters ending in `last`.
std::string long_name(size_t length, char last = '0')
{
    return "zebcam" + std::string(length - 7, '0') + last;
}

std::string devices_named(const std::vector<std::string>& names)
{
    std::string all;
    for (const auto& n : names) {
        if (!all.empty())
            all += ",";
        all += R"({"name": ")" + n + R"(", "product_id": 10})";
    }
    return R"({"usb": [)" + all + "]}";
}

class LongNames : public LibrarySession {};

TEST_F(LongNames, LongestAcceptedNameLocksAndExchanges)
{
    const std::string longest = long_name(222), too_long = long_name(223);
    simulate(devices_named({longest, too_long}));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, longest.c_str(), raw_usb), 0);
    EXPECT_EQ(ZEBLockDevice(h), 0);
    EXPECT_EQ(ZEBUnlockDevice(h), 0);
    uint8_t buffer[64] = {0x00, 0x01};
    int32_t w = 2, r = 6;
    EXPECT_EQ(zeb_devices[h]->zeb_io(h, buffer, &w, &r), 0) << "the exchange takes the lock";
    EXPECT_TRUE(log.messages("WARN").empty());

    log.clear();
    zeb_handle refused = -1;
    EXPECT_EQ(ZEBOpen(&refused, too_long.c_str(), raw_usb), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "Device name too long (223 characters, at most 222)."));
    EXPECT_EQ(sim::open_handles(), 1) << "the longer name's device was not opened";
}

struct LockAttempt {
    zeb_handle handle;
    std::atomic<bool> got{false};
};

void lock_once(void* arg)
{
    auto* a = static_cast<LockAttempt*>(arg);
    if (ZEBLockDevice(a->handle) == 0) {
        a->got = true;
        ZEBUnlockDevice(a->handle);
    }
}

TEST_F(LongNames, LongNamesThatDifferOnlyAtTheEndHaveLocksOfTheirOwn)
{
    const std::string a = long_name(222, '1'), b = long_name(222, '2');
    simulate(devices_named({a, b}));
    zeb_handle ha = -1, ha2 = -1, hb = -1;
    ASSERT_EQ(ZEBOpen(&ha, a.c_str(), raw_usb), 0);
    ASSERT_EQ(ZEBOpen(&ha2, a.c_str(), raw_usb), 0);
    ASSERT_EQ(ZEBOpen(&hb, b.c_str(), raw_usb), 0);
    ASSERT_EQ(ZEBLockDevice(ha), 0);

    LockAttempt other_device{hb};
    zp::Thread t1;
    ASSERT_TRUE(t1.start(lock_once, &other_device));
    EXPECT_TRUE(t1.join(5000)) << "a different name waited for this lock";
    EXPECT_TRUE(other_device.got);

    LockAttempt same_device{ha2};
    zp::Thread t2;
    ASSERT_TRUE(t2.start(lock_once, &same_device));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(same_device.got) << "the same name shares the lock";
    EXPECT_EQ(ZEBUnlockDevice(ha), 0);
    EXPECT_TRUE(t2.join(5000));
    EXPECT_TRUE(same_device.got);
}

// ---- The lock's failures, as the log tells them ----

// Makes the creation of a named mutex fail while it lives: on Windows an
// event holds the mutex's name; elsewhere the lock directory lies beneath a
// plain file.
class MutexCreationFails {
public:
#ifdef _WIN32
    explicit MutexCreationFails(const char* mutex_name)
        : event_(CreateEventA(nullptr, FALSE, FALSE, mutex_name))
    {
        EXPECT_NE(event_, nullptr);
    }
    ~MutexCreationFails() { CloseHandle(event_); }
    static constexpr int error = 6;  // the name is taken by another kind of object

private:
    HANDLE event_;
#else
    explicit MutexCreationFails(const char*)
    {
        const char* current = std::getenv("ZEB_LOCK_DIR");
        previous_ = current ? current : "";
        write_file(dir_.file("plain"), "");
        set_environment("ZEB_LOCK_DIR", dir_.file("plain") + "/locks");
    }
    ~MutexCreationFails() { set_environment("ZEB_LOCK_DIR", previous_); }
    static constexpr int error = 2;  // no such file or directory

private:
    TempDir dir_;
    std::string previous_;
#endif
};

class LockFailures : public LibrarySession {
protected:
    int exchange(zeb_handle handle, int32_t* w, int32_t* r)
    {
        uint8_t buffer[64] = {0x00, 0x01};
        return zeb_devices[handle]->zeb_io(handle, buffer, w, r);
    }
};

TEST_F(LockFailures, DeviceWithoutALockRefusesEveryExchange)
{
    simulate(R"({"usb": [{"name": "zebnolock0", "product_id": 10, "model": "echo"}]})");
    MutexCreationFails no_mutex("CEC615E9917D4CEEBC2F2DE1B6D3E03BZEBNOLOCK0");
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebnolock0", raw_usb), 0)
        << "a missing lock does not fail the connection";
    EXPECT_EQ(log.messages("WARN"),
              std::vector<std::string>{"Failed to create mutex object, error: " +
                                       std::to_string(MutexCreationFails::error)});

    log.clear();
    EXPECT_EQ(ZEBLockDevice(h), ZEB_ERR_NO_DEVICE);
    EXPECT_EQ(ZEBUnlockDevice(h), ZEB_ERR_NO_DEVICE);
    EXPECT_EQ(log.messages("WARN"),
              (std::vector<std::string>{"lock(): Mutex is NULL!", "unlock(): Mutex is NULL!"}));

    log.clear();
    int32_t w = 2, r = 2;
    EXPECT_EQ(exchange(h, &w, &r), ZEB_ERR_NO_DEVICE);
    EXPECT_EQ(log.messages("WARN"),
              (std::vector<std::string>{"lock(): Mutex is NULL!", "Lock failed"}));
    EXPECT_FALSE(log.contains("IOW ")) << "nothing was sent";
    EXPECT_EQ(w, 0) << "the counts say nothing moved";
    EXPECT_EQ(r, 0);
}

TEST_F(LockFailures, ReleaseFailingAfterTheExchangeIsReported)
{
    simulate(R"({"usb": [{"name": "zebecho0", "product_id": 10, "model": "echo"}]})");
    // While the request goes out, the lock is let go behind the exchange's
    // back, so that its own release fails.
    zeb_handle h = -1;
    DeviceInterceptor release_early([&h](uint32_t code) {
        if (code == ZEB_USB_IOCTL_BULK_WRITE)
            zp::named_mutex_release(zeb_devices[h]->sys_data->mutex);
    });
    ASSERT_EQ(ZEBOpen(&h, "zebecho0", raw_usb), 0);
    log.clear();
    int32_t w = 2, r = 2;
    EXPECT_EQ(exchange(h, &w, &r), ZEB_ERR_NO_DEVICE);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(r, 2) << "the exchange itself went through";
    EXPECT_EQ(log.messages("WARN"),
              (std::vector<std::string>{"Could not release mutex: 288",  // not the owner
                                        "Unlock failed"}));

    LockAttempt other{h};
    zp::Thread t;
    ASSERT_TRUE(t.start(lock_once, &other));
    EXPECT_TRUE(t.join(5000)) << "the lock was left held";
}
