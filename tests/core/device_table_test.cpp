#include <gtest/gtest.h>

#include "libzeb/base/errors.h"
#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "platform/platform.h"
#include "sim/sim.h"
#include "support/fake_driver.h"
#include "support/library_session.h"

namespace {

constexpr zeb_domain raw_usb = ZEB_IFACE_USB | ZEB_TYPE_RAW;

class DeviceTable : public LibrarySession {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        FakeDriver::reset();
    }
};

TEST_F(DeviceTable, HandleChecksNameTheCallerAndTheHandle)
{
    struct Case {
        zeb_handle handle;
        const char* warning;
    } cases[] = {
        {32, "[ZEBSetHBin] Attempt to use a device out of range (32)"},
        {-1, "[ZEBSetHBin] Attempt to use a device out of range (-1)"},
        {0, "[ZEBSetHBin] Attempt to use a NULL device (0)"},
        {31, "[ZEBSetHBin] Attempt to use a NULL device (31)"},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(ZEBSetHBin(c.handle, 2), ZEB_ERR_INVALID);
        EXPECT_EQ(log.messages("WARN"), std::vector<std::string>{c.warning});
    }
    EXPECT_TRUE(FakeDriver::calls.empty());
}

TEST_F(DeviceTable, ThirtyThirdDeviceIsRefused)
{
    for (int i = 0; i < ZEB_MAX_DEVICES; ++i)
        ASSERT_EQ(FakeDriver::install(), i);
    zeb_handle h = -1;
    EXPECT_EQ(devalloc(&h), ZEB_ERR_NO_DEVICE);
    log.clear();
    EXPECT_EQ(ZEBOpen(&h, "zebcam0", 0x0102), ZEB_ERR_NO_DEVICE);
    EXPECT_TRUE(log.has("INFO", "Trying to open file <zebcam0> in domain 258."));
    EXPECT_TRUE(log.has("WARN", std::string("error devalloc() -19 [") + zeb_strerror(-19) + "]"));
}

TEST_F(DeviceTable, LowestFreeSlotIsReused)
{
    for (int i = 0; i < 6; ++i)
        FakeDriver::install();
    EXPECT_EQ(ZEBClose(3), 0);
    EXPECT_EQ(zeb_devices[3], nullptr);
    EXPECT_EQ(FakeDriver::install(), 3);
    EXPECT_EQ(FakeDriver::install(), 6);
}

TEST_F(DeviceTable, DevallocNeedsAnOutHandleAndZeroFillsTheRecord)
{
    EXPECT_EQ(devalloc(nullptr), ZEB_ERR_INVALID);
    zeb_handle h = -1;
    ASSERT_EQ(devalloc(&h), 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(zeb_devices[h]);
    for (size_t i = 0; i < sizeof(zeb_device); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(DeviceTable, DevfreeReleasesWhatACloseLeftBehind)
{
    const uint32_t before = zeb_mem_get_stats().count;
    zeb_handle h = FakeDriver::install();
    zeb_device* d = zeb_devices[h];
    d->io_data = static_cast<zeb_io_data*>(zeb_mem_alloc(8));
    d->device_data = zeb_mem_alloc(8);
    d->sys_data = static_cast<zeb_sys_data*>(zeb_mem_alloc(8));
    d->name = zeb_mem_strdup("zebcam0");
    log.clear();
    EXPECT_EQ(devfree(h), 0);
    EXPECT_EQ(log.messages("WARN"), (std::vector<std::string>{
                                        "close didn't free io_data (not NULL)",
                                        "close didn't free device_data (not NULL)",
                                        "close didn't free sys_data (not NULL)",
                                    }));
    EXPECT_EQ(zeb_devices[h], nullptr);
    EXPECT_EQ(zeb_mem_get_stats().count, before);

    log.clear();
    EXPECT_EQ(devfree(h), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[devfree] Attempt to use a NULL device (0)"));
    EXPECT_EQ(devfree(40), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[devfree] Attempt to use a device out of range (40)"));
}

TEST_F(DeviceTable, CloseRunsTheDriverCloseAndFreesTheSlot)
{
    zeb_handle h = FakeDriver::install();
    log.clear();
    EXPECT_EQ(ZEBClose(h), 0);
    EXPECT_EQ(FakeDriver::closes, 1);
    EXPECT_EQ(zeb_devices[h], nullptr);
    EXPECT_TRUE(log.has("INFO", "Closing device index: 0 "));

    EXPECT_EQ(ZEBClose(h), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[zeb_close] Attempt to use a NULL device (0)"));
    EXPECT_EQ(ZEBClose(99), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[zeb_close] Attempt to use a device out of range (99)"));
}

TEST_F(DeviceTable, CloseWithoutDriverCloseReleasesNothing)
{
    zeb_handle h = FakeDriver::install();
    zeb_devices[h]->zeb_close = nullptr;
    log.clear();
    EXPECT_EQ(ZEBClose(h), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "Attempt to use a NULL function (DEVICE->zeb_close)"));
    EXPECT_NE(zeb_devices[h], nullptr);
}

TEST_F(DeviceTable, DetachReleasesEveryTrackedBlock)
{
    FakeDriver::install();
    FakeDriver::install();
    EXPECT_GE(zeb_mem_get_stats().count, 2u);
    EXPECT_EQ(ZEBLibDetach(), 0);
    EXPECT_EQ(zeb_mem_get_stats().count, 0u);
    EXPECT_EQ(FakeDriver::closes, 2) << "each driver was closed";
    for (auto* slot : zeb_devices)
        EXPECT_EQ(slot, nullptr);
}

// Two users of the library in one process (two plug-in objects in one
// host) attach and detach each: the first detach leaves the other user's
// device open, the last releases everything.
TEST_F(DeviceTable, OnlyTheLastOfSeveralAttachmentsIsReleasedByDetach)
{
    ZEBLibAttach();  // the second user (the session attached first)
    const zeb_handle h = FakeDriver::install();
    const uint32_t blocks = zeb_mem_get_stats().count;
    EXPECT_EQ(ZEBLibDetach(), 0);
    EXPECT_NE(zeb_devices[h], nullptr) << "closed under the other user";
    EXPECT_EQ(zeb_mem_get_stats().count, blocks);
    EXPECT_EQ(FakeDriver::closes, 0);
    EXPECT_EQ(ZEBLibDetach(), 0);
    EXPECT_EQ(zeb_devices[h], nullptr);
    EXPECT_EQ(zeb_mem_get_stats().count, 0u);
    EXPECT_EQ(FakeDriver::closes, 1);
    ZEBLibAttach();  // as the session left it
}

void lock_and_release(void* arg)
{
    auto* h = static_cast<zeb_handle*>(arg);
    if (ZEBLockDevice(*h) == 0)
        ZEBUnlockDevice(*h);
}

TEST_F(DeviceTable, DetachClosesWhatWasLeftOpenAndEmptiesTheTable)
{
    simulate(R"({"usb": [{"name": "zebcam0", "product_id": 10, "release": "0x0220"}]})");
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", raw_usb), 0);
    ASSERT_EQ(h, 0);
    ASSERT_EQ(ZEBLockDevice(h), 0) << "held when the library is detached";

    EXPECT_EQ(ZEBLibDetach(), 0);
    EXPECT_EQ(sim::open_handles(), 0) << "the device file was closed";
    EXPECT_EQ(zeb_mem_get_stats().count, 0u);
    for (auto* slot : zeb_devices)
        EXPECT_EQ(slot, nullptr);

    // A handle from before the detach names an empty slot.
    ZEBLibAttach();
    log.clear();
    int32_t revision = 0;
    EXPECT_EQ(ZEBGetFWRevision(0, &revision), ZEB_ERR_INVALID);
    EXPECT_EQ(revision, 0);
    EXPECT_EQ(ZEBClose(0), ZEB_ERR_INVALID);
    EXPECT_EQ(log.messages("WARN"), (std::vector<std::string>{
                                        "[ZEBGetFWRevision] Attempt to use a NULL device (0)",
                                        "[zeb_close] Attempt to use a NULL device (0)",
                                    }));

    // Slot 0 is given out again, and the device's lock is free: the closed
    // connection's named mutex went with it.
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", raw_usb), 0);
    EXPECT_EQ(h, 0);
    zp::Thread other;
    ASSERT_TRUE(other.start(lock_and_release, &h));
    EXPECT_TRUE(other.join(5000)) << "the lock stayed with the detached connection";
}

}  // namespace
