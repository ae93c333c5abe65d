// The device lock: re-entrant for its thread, shared by every process that
// opens the same device name, and never left stuck by a holder that died.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "platform/platform.h"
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
        { std::ofstream(turns, std::ios::app) << "parent begin\n"; }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        { std::ofstream(turns, std::ios::app) << "parent end\n"; }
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

}  // namespace
