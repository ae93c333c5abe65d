// Bulk transfers and exchanges against a simulated device that echoes what
// it is sent, with faults injected by its description.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "platform/platform.h"
#include "support/library_session.h"

namespace {

// Devices opened in this domain take bulk transfers directly, so the tests talk to the echo's
// endpoints with no camera protocol in between.
constexpr zeb_domain raw_usb = ZEB_IFACE_USB | ZEB_TYPE_RAW;

// The product id picks how the library treats the device: products 10 and 2 use different
// endpoints below, and product 3 is refused by zeb_io. The faults array goes into the description
// as given.
std::string echo_device(int product_id, const std::string& faults = "[]")
{
    return R"({"usb": [{"name": "zebecho0", "product_id": )" + std::to_string(product_id) +
           R"(, "serial": "E-1", "model": "echo", "faults": )" + faults + "}]}";
}

class UsbBulk : public LibrarySession {
protected:
    // The log is cleared after the open so that each test sees only the messages of its own
    // transfers.
    void open(const std::string& description)
    {
        simulate(description);
        ASSERT_EQ(ZEBOpen(&h, "zebecho0", raw_usb), 0);
        log.clear();
    }
    // Queue `n` bytes for reading back on `in_endpoint`.
    void queue(int n, int32_t out_endpoint = 0x01)
    {
        // Bytes count 0, 1, 2 … and wrap at 256. In 4096 bytes, byte 3999 holds 3999 mod 256 =
        // 159, which is what uint8_t(3999) compares against.
        std::vector<uint8_t> data(static_cast<size_t>(n));
        std::iota(data.begin(), data.end(), uint8_t(0));
        int32_t length = n;
        // The echo keeps what is written here and answers with it on 0x81, so a later read has
        // data waiting.
        ASSERT_EQ(ZEBUsbBulkIO(h, out_endpoint, data.data(), &length), 0);
        ASSERT_EQ(length, n);
        log.clear();
    }
    // Counts the messages at level word that equal message exactly, not those that merely contain
    // it.
    int count(const std::string& word, const std::string& message)
    {
        int n = 0;
        for (const auto& m : log.messages(word))
            n += m == message;
        return n;
    }

    zeb_handle h = -1;
};

TEST_F(UsbBulk, ShortReadWithStatusZeroIsAccepted)
{
    // Each bulk-in read delivers 4000 bytes with status 0. The call succeeds and reports 4000 back
    // through length. Lengths are logged in hex: 1000 is 4096 and 0fa0 is 4000.
    open(echo_device(10, R"([{"on": "bulk_in", "deliver": 4000, "status": 0}])"));
    queue(4096);
    std::vector<uint8_t> buffer(4096);
    int32_t length = 4096;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x81, buffer.data(), &length), 0);
    EXPECT_EQ(length, 4000);
    EXPECT_EQ(log.messages("WARN"),
              (std::vector<std::string>{
                  "URB status:0x00000000 ep:81 t:4000 l:4096  ",
                  "    I/O operation lengths differ, 1000 (desired) != 0fa0 (actual)",
              }));
    EXPECT_EQ(buffer[3999], uint8_t(3999));
}

// Each case gives an injected status, the retry line that names it, and the first status line,
// where the status appears in lower case.
TEST_F(UsbBulk, RetryableStatusIsRetriedFiveTimesThenFails)
{
    struct Case {
        const char* status;
        const char* retry_line;
        const char* first_status_line;
    } cases[] = {{"0xC0000011", "    USBD_STATUS_XACT_ERROR, retrying...",
                  "URB status:0xc0000011 ep:81 t:100 l:4096  "},
                 {"0xC0000012", "    USBD_STATUS_BABBLE_DETECTED, retrying...",
                  "URB status:0xc0000012 ep:81 t:100 l:4096  "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Every bulk-in attempt delivers only 100 of the 4096 bytes, with the retryable status.
        open(echo_device(
            10, std::string(R"([{"on": "bulk_in", "deliver": 100, "count": 0, "status": ")") +
                    c.status + "\"}]"));
        queue(4096);
        std::vector<uint8_t> buffer(4096);
        int32_t length = 4096;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ZEBUsbBulkIO(h, 0x81, buffer.data(), &length), ZEB_ERR_IO);
        auto waited = std::chrono::steady_clock::now() - start;
        // There are five attempts, going by the five status lines, of 100 bytes each, so 500 bytes
        // are reported although the call fails.
        EXPECT_EQ(length, 500);
        // Five pauses of 50 ms put at least 250 ms on the call.
        EXPECT_GE(waited, std::chrono::milliseconds(5 * 50)) << "a 50 ms pause before each retry";
        EXPECT_EQ(count("WARN", c.retry_line), 5);
        EXPECT_EQ(
            count("WARN", "    I/O operation lengths differ, 1000 (desired) != 0064 (actual)"), 5);
        int status_lines = 0, newlines = 0;
        for (const auto& line : log.lines()) {
            status_lines += line.message.rfind("URB status:", 0) == 0;
            newlines += line.raw == "\n";
        }
        EXPECT_EQ(status_lines, 5);
        EXPECT_EQ(newlines, 5) << "a bare line break follows each retry line";
        EXPECT_EQ(log.messages("WARN").at(0), c.first_status_line);
        // The next case opens zebecho0 again with other faults, so this handle is closed first.
        ZEBClose(h);
    }
}

TEST_F(UsbBulk, UnknownStatusAbandonsTheTransferWithTheShortLength)
{
    // An unrecognised status is not retried. The transfer stops with the 10 bytes read and still
    // returns 0.
    open(echo_device(10, R"([{"on": "bulk_in", "deliver": 10, "status": "0xC0000030"}])"));
    queue(64);
    uint8_t buffer[64];
    int32_t length = 64;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x81, buffer, &length), 0);
    EXPECT_EQ(length, 10);
    EXPECT_TRUE(log.has("WARN", "URB status:0xc0000030 ep:81 t:10 l:64  "));
    EXPECT_TRUE(log.has("WARN", "    aborting transfer..."));
}

TEST_F(UsbBulk, FailedRequestEndsTheTransfer)
{
    // after 1 lets the write in queue go through; the write below is the one that fails.
    open(echo_device(10, R"([{"on": "bulk_out", "after": 1, "fail": true}])"));
    queue(8);
    uint8_t data[8] = {};
    int32_t length = 8;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x01, data, &length), ZEB_ERR_IO);
    // The failed write reports length 0 and still logs its closing summary line with ret:00.
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(log.has("FAIL", "    Transfer failed, error: 31"));
    EXPECT_TRUE(std::regex_match(log.messages("INFO").back(),
                                 std::regex(R"(   ret:00 len:0000 dtime:\d{2}\.\d{6})")));
}

TEST_F(UsbBulk, ZeroLengthMakesNoRequest)
{
    open(echo_device(10));
    uint8_t data[4];
    // Zero bytes fail with ZEB_ERR_IO in both directions. A write logs an empty IOW dump line; a
    // read logs only the summary.
    for (int32_t endpoint : {0x81, 0x01}) {
        log.clear();
        int32_t length = 0;
        EXPECT_EQ(ZEBUsbBulkIO(h, endpoint, data, &length), ZEB_ERR_IO);
        EXPECT_EQ(length, 0);
        auto info = log.messages("INFO");
        std::vector<std::string> expected;
        if (endpoint == 0x01)
            expected.push_back("IOW ep:01 len:0000 : ");
        // The last INFO line is the summary; everything before it must match expected exactly.
        ASSERT_EQ(info.size(), expected.size() + 1);
        EXPECT_EQ(std::vector<std::string>(info.begin(), info.end() - 1), expected);
        EXPECT_TRUE(
            std::regex_match(info.back(), std::regex(R"(   ret:00 len:0000 dtime:\d{2}\.\d{6})")))
            << info.back();
        EXPECT_TRUE(log.messages("WARN").empty());
    }
}

TEST_F(UsbBulk, DumpLinesShowTheFirstBytes)
{
    // A product-2 device uses endpoints 0x02 and 0x82 here, where product 10 uses 0x01 and 0x81.
    open(echo_device(2));
    uint8_t three[3] = {0x0a, 0x0b, 0xc0};
    int32_t length = 3;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x02, three, &length), 0);
    auto info = log.messages("INFO");
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "IOW ep:02 len:0003 : 0a 0b c0 ");
    // A successful transfer's summary shows ret:01, where the failures above show ret:00.
    EXPECT_TRUE(std::regex_match(info[1], std::regex(R"(   ret:01 len:0003 dtime:\d{2}\.\d{6})")))
        << info[1];

    log.clear();
    uint8_t back[3] = {};
    length = 3;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x82, back, &length), 0);
    info = log.messages("INFO");
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "IOR ep:82 len:0003 : 0a 0b c0 ");
    EXPECT_EQ(std::memcmp(back, three, 3), 0);

    // Long transfers show 24 bytes written and 16 bytes read.
    std::vector<uint8_t> big(100, 0x5a);
    length = 100;
    log.clear();
    // Only the dump line matters here; 100 bytes is 0064 in the dump, and the results are not
    // checked.
    ZEBUsbBulkIO(h, 0x02, big.data(), &length);
    std::string expected_w = "IOW ep:02 len:0064 : ";
    for (int i = 0; i < 24; ++i)
        expected_w += "5a ";
    EXPECT_EQ(log.messages("INFO")[0], expected_w);
    length = 100;
    log.clear();
    ZEBUsbBulkIO(h, 0x82, big.data(), &length);
    std::string expected_r = "IOR ep:82 len:0064 : ";
    for (int i = 0; i < 16; ++i)
        expected_r += "5a ";
    EXPECT_EQ(log.messages("INFO")[0], expected_r);
}

TEST_F(UsbBulk, BulkIOOnlyServesOpenUsbDevices)
{
    open(echo_device(10));
    uint8_t data[2];
    int32_t length = 2;
    // Handles that were never opened are refused, as is a null length, even though h itself is
    // open.
    EXPECT_EQ(ZEBUsbBulkIO(5, 0x81, data, &length), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBUsbBulkIO(40, 0x81, data, &length), ZEB_ERR_INVALID);
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x81, data, nullptr), ZEB_ERR_INVALID);
}

TEST_F(UsbBulk, UnpluggedDeviceFailsEveryRequestAndCannotBeOpened)
{
    // The unplug takes effect on the second bulk write, after queue's write has gone through.
    open(echo_device(10, R"([{"on": "bulk_out", "after": 1, "unplug": true}])"));
    queue(4);
    uint8_t data[4] = {};
    int32_t length = 4;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x01, data, &length), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("FAIL", "    Transfer failed, error: 1167"));
    length = 4;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x81, data, &length), ZEB_ERR_IO);
    zeb_handle other = -1;
    // Once unplugged the device cannot be opened again by name.
    EXPECT_EQ(ZEBOpen(&other, "zebecho0", raw_usb), ZEB_ERR_NO_DEVICE);
}

// ---- Exchanges: zeb_io of USB devices ----

int exchange(zeb_handle h, void* buffer, int32_t* write_count, int32_t* read_count)
{
    // Calls the exchange of h's entry in the device table directly. h must be open, or the entry
    // would not be there.
    return zeb_devices[h]->zeb_io(h, buffer, write_count, read_count);
}

TEST_F(UsbBulk, ExchangeWritesTheRequestThenReadsTheReply)
{
    open(echo_device(10));
    uint8_t buffer[64] = {0x00, 0x01};
    int32_t w = 2, r = 2;
    // w and r come back as the counts written and read. In the log, info[1] is the write's
    // summary, so the read's dump is info[2].
    EXPECT_EQ(exchange(h, buffer, &w, &r), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(buffer[1], 0x01);
    auto info = log.messages("INFO");
    EXPECT_EQ(info[0], "IOW ep:01 len:0002 : 00 01 ");
    EXPECT_EQ(info[2], "IOR ep:81 len:0002 : 00 01 ");
}

TEST_F(UsbBulk, ExchangeWithoutReadOnlyWrites)
{
    open(echo_device(2));
    uint8_t buffer[4] = {0xAB, 0xCD};
    // A read count of 0 makes the exchange a write alone. The bytes stay in the echo and are read
    // back on 0x82 below.
    int32_t w = 2, r = 0;
    EXPECT_EQ(exchange(h, buffer, &w, &r), 0);
    for (const auto& m : log.messages("INFO"))
        EXPECT_EQ(m.find("IOR"), std::string::npos);
    // The request went out on endpoint 0x02 of a product-2 device.
    EXPECT_TRUE(log.has("INFO", "IOW ep:02 len:0002 : ab cd "));
    uint8_t back[2] = {};
    int32_t length = 2;
    EXPECT_EQ(ZEBUsbBulkIO(h, 0x82, back, &length), 0);
    EXPECT_EQ(back[0], 0xAB);
}

TEST_F(UsbBulk, FailedWriteSkipsTheRead)
{
    open(echo_device(10, R"([{"on": "bulk_out", "fail": true}])"));
    uint8_t buffer[4] = {1, 2};
    int32_t w = 2, r = 2;
    // When the request cannot be written, r is set to 0 and no read is tried.
    EXPECT_EQ(exchange(h, buffer, &w, &r), ZEB_ERR_IO);
    EXPECT_TRUE(log.has("WARN", "Bulkwrite failed, only 0 of 2 bytes written"));
    EXPECT_EQ(r, 0);
    for (const auto& m : log.messages("INFO"))
        EXPECT_EQ(m.find("IOR"), std::string::npos);
}

TEST_F(UsbBulk, FailedReplyIsAnError)
{
    open(echo_device(10, R"([{"on": "bulk_in", "fail": true}])"));
    uint8_t buffer[8] = {1, 2};
    int32_t w = 2, r = 6;
    // The write succeeded, so w keeps 2; the failed reply sets r to 0.
    EXPECT_EQ(exchange(h, buffer, &w, &r), ZEB_ERR_IO);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(log.has("WARN", "Bulkread failed, only 0 of 6 bytes read"));
}

// A reply shorter than asked whose status is 0 is no error for the
// transport: the exchange succeeds and the read count tells the caller.
TEST_F(UsbBulk, ShortReplyWithStatusZeroIsAcceptedWithItsLength)
{
    open(echo_device(10, R"([{"on": "bulk_in", "deliver": 3, "status": 0}])"));
    // Queue a reply that differs from the request: the echo answers on 0x81
    // what it was sent on 0x01, in order.
    uint8_t earlier[3] = {0x01, 0x02, 0x03};
    int32_t sent = 3;
    // The echo now holds 01 02 03, ahead of the six bytes this exchange sends.
    ASSERT_EQ(ZEBUsbBulkIO(h, 0x01, earlier, &sent), 0);
    log.clear();
    uint8_t buffer[8] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    int32_t w = 6, r = 6;
    EXPECT_EQ(exchange(h, buffer, &w, &r), 0);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(r, 3);
    // What the device holds beyond the short reply (the echo of this
    // request) is read away: it would answer the next request.
    EXPECT_EQ(log.messages("WARN"),
              (std::vector<std::string>{
                  "URB status:0x00000000 ep:81 t:3 l:6  ",
                  "    I/O operation lengths differ, 0006 (desired) != 0003 (actual)",
                  "Dropped 6 bytes of a late reply.",
              }));
    EXPECT_FALSE(log.contains("Bulkread failed"));
    // The reply lands in the request's buffer, so only its first three bytes change.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6),
              (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x0d, 0x0e, 0x0f}))
        << "the three bytes that came back, and the request's bytes after them";
}

// The thread can end only after ZEBLockDevice returns; when the lock is taken it is given back at
// once.
void lock_and_release(void* arg)
{
    auto* h = static_cast<zeb_handle*>(arg);
    if (ZEBLockDevice(*h) == 0)
        ZEBUnlockDevice(*h);
}

TEST_F(UsbBulk, UnknownDeviceIdentifierIsRefusedAndLeavesTheLockFree)
{
    open(echo_device(3));
    uint8_t buffer[4] = {};
    int32_t w = 2, r = 2;
    // Product 3 is refused before anything is sent, with the single FAIL line.
    EXPECT_EQ(exchange(h, buffer, &w, &r), ZEB_ERR_INVALID);
    EXPECT_EQ(log.messages("FAIL"), std::vector<std::string>{"Unknown device type."});
    EXPECT_TRUE(log.messages("INFO").empty()) << "nothing was sent";
    zp::Thread other;
    ASSERT_TRUE(other.start(lock_and_release, &h));
    // A join within 5000 shows that the refused exchange left the device's lock free for another
    // thread.
    EXPECT_TRUE(other.join(5000)) << "the lock was left held";
}

}  // namespace
