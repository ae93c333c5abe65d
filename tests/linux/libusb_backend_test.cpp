// The Linux USB layer for real: libusb against USB devices that umockdev
// emulates at the usbdevfs level, driven through the public API.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/core/drivers.h"
#include "libzeb/include/libzeb.h"
#include "support/library_session.h"
#include "support/temp_dir.h"
#include "usbmock.h"

namespace {

// Made once in main before RUN_ALL_TESTS and shared by every test, so each session's first look at
// the bus finds all three devices; the foreign device shares product id 0x000a with g_camera10 but
// not its vendor id.
UMockdevTestbed* g_testbed = nullptr;
UsbMock* g_camera10 = nullptr;  // 0xc0ec:000a, release 0x0120, "UMOCK-10"
UsbMock* g_camera2 = nullptr;   // 0xc0ec:0002, release 0x0150, "UMOCK-02"
UsbMock* g_foreign = nullptr;   // 0x1209:000a, "OTHER"

// Every request is answered with 0xA5, its length, then the request itself.
GBytes* reply(const guint8* out, gsize len, gpointer)
{
    // Installed as every device's request callback. A 2-byte request {0x00, 0x01} comes back as
    // {0xA5, 0x02, 0x00, 0x01}, four bytes; guint8(len) keeps only the low byte of the length.
    std::vector<guint8> r{0xA5, guint8(len)};
    r.insert(r.end(), out, out + len);
    return g_bytes_new(r.data(), r.size());
}

// Open hook of the test camera driver: it copies the opened device's serial string into its model,
// or "?" when the device has none, and reports success.
int named_open(zeb_handle h)
{
    zeb_device* d = zeb_devices[h];
    d->model = zeb_mem_strdup(d->serial ? d->serial : "?");
    return 0;
}
// The driver SetUp installs for ZEB_TYPE_CAMERA: named_open with the library's raw close and
// command routines.
const zeb_driver test_camera = {named_open, zeb_raw_close, zeb_raw_command};

// Opens in raw USB mode; every test but the serial-number one opens its devices this way.
constexpr zeb_domain raw_usb = ZEB_IFACE_USB | ZEB_TYPE_RAW;

// The devices are umockdev's: no simulation in these sessions.
class LibusbBackend : public LibrarySession {
protected:
    // The camera driver is installed only after the base session is up, and TearDown removes it
    // before the session ends, so no later test inherits it.
    void SetUp() override
    {
        LibrarySession::SetUp();
        zeb_set_driver_for_type(ZEB_TYPE_CAMERA, &test_camera);
    }
    void TearDown() override
    {
        zeb_set_driver_for_type(ZEB_TYPE_CAMERA, nullptr);
        LibrarySession::TearDown();
    }
};

// A family name plus an index picks among the maker's devices by product id: zebcam0 reaches
// product 0x000a, whose id reads back as devid 10 and whose release 0x0120 reads back as fwrev.
TEST_F(LibusbBackend, FamilyNamesReachTheMakersDevicesByProductId)
{
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", raw_usb), 0);
    EXPECT_EQ(zeb_devices[h]->devid, 10);
    EXPECT_EQ(zeb_devices[h]->fwrev, 0x0120);
    char serial[32];
    ZEBGetSerialString(h, serial, sizeof serial);
    EXPECT_STREQ(serial, "UMOCK-10");
    EXPECT_TRUE(log.has("INFO", "Serial: UMOCK-10 [18]"));

    zeb_handle p = -1;
    ASSERT_EQ(ZEBOpen(&p, "ZEBPRO0", raw_usb), 0);
    EXPECT_EQ(zeb_devices[p]->devid, 2);
    EXPECT_EQ(zeb_devices[p]->fwrev, 0x0150);

    // zebcam1 would be the second device with product 0x000a; the only other one belongs to vendor
    // 0x1209, which the default vendor list leaves out.
    zeb_handle none = -1;
    EXPECT_EQ(ZEBOpen(&none, "zebcam1", raw_usb), ZEB_ERR_NO_DEVICE)
        << "the foreign vendor's device is not the maker's";
}

TEST_F(LibusbBackend, ExchangeGoesOverTheCommandEndpoints)
{
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", raw_usb), 0);
    // The request goes out on endpoint 0x01 and the reply comes back on 0x81, as both log lines
    // show. On return, w and r hold the bytes sent and received; buffer[2] holds the echoed 0x00.
    uint8_t buffer[64] = {0x00, 0x01};
    int32_t w = 2, r = 4;
    ASSERT_EQ(zeb_devices[h]->zeb_io(h, buffer, &w, &r), 0);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(buffer[0], 0xA5);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[3], 0x01);
    EXPECT_TRUE(log.has("INFO", "IOW ep:01 len:0002 : 00 01 "));
    EXPECT_TRUE(log.has("INFO", "IOR ep:81 len:0004 : a5 02 00 01 "));
}

TEST_F(LibusbBackend, ShortReplyIsReportedWithStatusZero)
{
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebpro0", raw_usb), 0);
    // Only 4000 bytes are queued against a 4096-byte request. The transfer ends short, length is
    // rewritten to 4000 and the call still returns 0, with a warning that gives the transferred
    // (t) and requested (l) counts.
    std::vector<uint8_t> data(4000, 0x11);
    usbmock_push_in(g_camera2, data.data(), data.size());
    std::vector<uint8_t> buffer(4096);
    int32_t length = 4096;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x82, buffer.data(), &length), 0);
    EXPECT_EQ(length, 4000);
    EXPECT_TRUE(log.has("WARN", "URB status:0x00000000 ep:82 t:4000 l:4096  "));
}

TEST_F(LibusbBackend, StallsAreRetriedAsTransactionErrors)
{
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", raw_usb), 0);
    // The next two IN transfers stall. Each stall is logged as a transaction error and retried, so
    // the third attempt reads all eight queued bytes.
    usbmock_stall_in(g_camera10, 2);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    usbmock_push_in(g_camera10, data, sizeof data);
    uint8_t buffer[8] = {};
    int32_t length = 8;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x81, buffer, &length), 0);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(buffer[7], 8);
    int retries = 0;
    for (const auto& m : log.messages("WARN"))
        retries += m == "    USBD_STATUS_XACT_ERROR, retrying...";
    EXPECT_EQ(retries, 2);
    EXPECT_TRUE(log.has("WARN", "URB status:0xc0000011 ep:81 t:0 l:8  "));

    // After five stalls the retries run out: the call fails with ZEB_ERR_IO and reports zero bytes
    // read.
    usbmock_stall_in(g_camera10, 5);
    length = 8;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x81, buffer, &length), ZEB_ERR_IO);
    EXPECT_EQ(length, 0);
}

TEST_F(LibusbBackend, SerialNumbersAndPortListingWalkTheUsbDevices)
{
    zeb_handle h = -1;
    // A serial string opens its device directly, matched regardless of letter case. The device's
    // name takes a Windows-style interface path built from its vendor and product ids.
    ASSERT_EQ(ZEBOpen(&h, "umock-02", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0);
    EXPECT_EQ(std::string(zeb_devices[h]->name).rfind("\\\\?\\usb#vid_c0ec&pid_0002#", 0), 0u)
        << zeb_devices[h]->name;
    ZEBClose(h);

    char** list = nullptr;
    // Only the maker's two devices are listed, each entry being two ';'-separated fields, here
    // both the serial.
    ASSERT_EQ(ZEBList(0x8102, &list), 0);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> entries;
    for (char** e = list; *e; ++e)
        entries.emplace_back(*e);
    ZEBFreeList(list);
    EXPECT_EQ(entries, (std::vector<std::string>{"UMOCK-10;UMOCK-10", "UMOCK-02;UMOCK-02"}));
    EXPECT_TRUE(log.contains("[usbfs]")) << "the foreign device is seen but passed over";
}

TEST_F(LibusbBackend, VendorIdsComeFromTheMachineSettings)
{
    // A machine configuration found through ZEB_MACHINE_CONFIG_DIR adds vendor 0x1209 to the list.
    // With it, zebcam1 reaches the foreign device, the second one with product 0x000a.
    TempDir config;
    std::filesystem::create_directories(config.path() / "corvane-instrumentation");
    write_file(config.file("corvane-instrumentation/libzeb.conf"),
               "usb_vendor_ids=0xc0ec, 0x1209\n");
    setenv("ZEB_MACHINE_CONFIG_DIR", config.path().c_str(), 1);
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam1", raw_usb), 0);
    char serial[32];
    ZEBGetSerialString(h, serial, sizeof serial);
    EXPECT_STREQ(serial, "OTHER");
}

}  // namespace

int main(int argc, char** argv)
{
    // umockdev's preload library must be in place before the process starts.
    const char* preload = getenv("LD_PRELOAD");
    // On the first run the process re-executes itself with the preload set, so the library is
    // loaded from the start; the second run finds it and goes on. ASAN_OPTIONS is set only if it
    // is absent, and it turns off the sanitizer's check of its own place in the load order. A
    // failed execv ends the run with 99.
    if (!preload || !strstr(preload, "libumockdev-preload")) {
        setenv("LD_PRELOAD", "libumockdev-preload.so.0", 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
        execv("/proc/self/exe", argv);
        perror("execv");
        return 99;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // All devices exist before libusb first looks.
    GError* error = nullptr;
    g_testbed = umockdev_testbed_new();
    // Three devices on bus 1, at addresses 2, 3 and 4, all answering through reply; one error slot
    // serves all three calls.
    g_camera10 = usbmock_new(g_testbed, 1, 2, 0xc0ec, 0x000a, 0x0120, "maker", "camera", "UMOCK-10",
                             reply, nullptr, &error);
    g_camera2 = usbmock_new(g_testbed, 1, 3, 0xc0ec, 0x0002, 0x0150, "maker", "camera", "UMOCK-02",
                            reply, nullptr, &error);
    g_foreign = usbmock_new(g_testbed, 1, 4, 0x1209, 0x000a, 0x0100, "other", "thing", "OTHER",
                            reply, nullptr, &error);
    if (!g_camera10 || !g_camera2 || !g_foreign) {
        fprintf(stderr, "usbmock: %s\n", error ? error->message : "?");
        return 1;
    }
    return RUN_ALL_TESTS();
}
