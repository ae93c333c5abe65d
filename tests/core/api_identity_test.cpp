/*
 * Identity queries are answered from the device record and never reach the driver. The fixture
 * installs one fake device and keeps a pointer to its zeb_devices record so tests can fill in
 * fields directly. Text copies succeed only when the length leaves room for the terminator.
 * Otherwise they return ZEB_ERR_TOO_LONG, and a null buffer with a nonzero length or a negative
 * length gives ZEB_ERR_INVALID.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "support/fake_driver.h"
#include "support/library_session.h"

namespace {

class Identity : public LibrarySession {
protected:
    void SetUp() override
    {
        LibrarySession::SetUp();
        FakeDriver::reset();
        handle = FakeDriver::install();
        device = zeb_devices[handle];
    }
    zeb_handle handle = -1;
    zeb_device* device = nullptr;
};

TEST_F(Identity, LibVersionFollowsTheTextCopyRule)
{
    const char banner[] = "Software Development Library for Windows 1.99";
    // The banner has 45 characters and so needs 46 bytes. Lengths 46 and 45 sit on either side of
    // that boundary.
    ASSERT_EQ(std::strlen(banner), 45u);
    char buffer[64];
    struct Case {
        char* buffer;
        int32_t length;
        int32_t result;
    } cases[] = {
        {buffer, 64, 0},
        {buffer, 46, 0},
        {buffer, 45, ZEB_ERR_TOO_LONG},
        {nullptr, 0, ZEB_ERR_TOO_LONG},
        {nullptr, 1, ZEB_ERR_INVALID},
        {buffer, -1, ZEB_ERR_INVALID},
    };
    for (const auto& c : cases) {
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(ZEBGetLibVersion(c.buffer, c.length), c.result) << "length " << c.length;
        if (c.result == 0) {
            EXPECT_STREQ(buffer, banner);
        }
    }
    // No case, success or refusal, writes to the log.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Identity, ModelAndSerialCopyTheRecordTexts)
{
    char buffer[32];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(ZEBGetModel(handle, buffer, sizeof buffer), 0);
    // A record with no model text copies out an empty string rather than failing.
    EXPECT_STREQ(buffer, "") << "no model text gives an empty text";
    EXPECT_EQ(ZEBGetSerialString(handle, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    device->model = zeb_mem_strdup("KAF-1600");
    device->serial = zeb_mem_strdup("SN1234");
    EXPECT_EQ(ZEBGetModel(handle, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "KAF-1600");
    EXPECT_EQ(ZEBGetModel(handle, buffer, 9), 0);
    // "KAF-1600" has 8 characters, so 9 bytes fit and 8 do not.
    EXPECT_EQ(ZEBGetModel(handle, buffer, 8), ZEB_ERR_TOO_LONG) << "no room for the terminator";
    EXPECT_EQ(ZEBGetSerialString(handle, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "SN1234");
    EXPECT_EQ(ZEBGetSerialString(handle, buffer, 0), ZEB_ERR_TOO_LONG);
    zeb_mem_free(device->model);
    zeb_mem_free(device->serial);
    // The pointers are reset so the record does not keep the freed texts.
    device->model = device->serial = nullptr;
}

TEST_F(Identity, NullBufferIsRefusedBeforeTheHandleCheck)
{
    log.clear();
    EXPECT_EQ(ZEBGetModel(99, nullptr, 10), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGetModel(handle, nullptr, 10), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGetSerialString(99, nullptr, 10), ZEB_ERR_INVALID);
    // A null buffer is refused silently, before the handle is looked at, even for the bad handle
    // 99.
    EXPECT_TRUE(log.lines().empty());
    char buffer[8];
    EXPECT_EQ(ZEBGetModel(99, buffer, 8), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[ZEBGetModel] Attempt to use a device out of range (99)"));
    EXPECT_EQ(ZEBGetSerialString(5, buffer, 8), ZEB_ERR_INVALID);
    // Handle 5 is within range but empty, so the warning is the "NULL device" one.
    EXPECT_TRUE(log.has("WARN", "[ZEBGetSerialString] Attempt to use a NULL device (5)"));
}

TEST_F(Identity, RevisionsComeFromTheRecord)
{
    device->fwrev = 0x0120;
    device->hwrev = 0x0201;
    int32_t value = 0;
    EXPECT_EQ(ZEBGetFWRevision(handle, &value), 0);
    EXPECT_EQ(value, 0x0120);
    EXPECT_EQ(ZEBGetHWRevision(handle, &value), 0);
    EXPECT_EQ(value, 0x0201);
    EXPECT_EQ(ZEBGetFWRevision(7, &value), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[ZEBGetFWRevision] Attempt to use a NULL device (7)"));
    EXPECT_EQ(ZEBGetHWRevision(-3, &value), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[ZEBGetHWRevision] Attempt to use a device out of range (-3)"));
    EXPECT_TRUE(FakeDriver::calls.empty()) << "identity queries never reach the driver";
}

TEST_F(Identity, LockAndUnlockUseTheRecordMembers)
{
    EXPECT_EQ(ZEBLockDevice(handle), 0);
    EXPECT_EQ(ZEBUnlockDevice(handle), 0);
    EXPECT_EQ(ZEBLockDevice(12), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[ZEBLockDevice] Attempt to use a NULL device (12)"));
    EXPECT_EQ(ZEBUnlockDevice(32), ZEB_ERR_INVALID);
    EXPECT_TRUE(log.has("WARN", "[ZEBUnlockDevice] Attempt to use a device out of range (32)"));
}

TEST_F(Identity, GrabFrameIsNeverServed)
{
    char buffer[16];
    int32_t size = 16;
    // Even a valid handle with a buffer is refused, and no driver command is sent.
    EXPECT_EQ(ZEBGrabFrame(handle, buffer, 16, &size), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBGrabFrame(40, nullptr, 0, nullptr), ZEB_ERR_INVALID);
    EXPECT_TRUE(FakeDriver::calls.empty());
}

}  // namespace
