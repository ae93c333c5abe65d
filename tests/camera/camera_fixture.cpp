/*
 * Helpers for camera tests on the simulator: JSON descriptions of one USB camera, the expected
 * test-pattern image for a window and binning, and the rebuilding of one line from a raw readout
 * stream. CameraTest opens zebcam0 from a description and counts the transfers made during the
 * open before clearing the log. transfers() can then report totals since the open, while
 * requests(), reads() and messages() see only what was logged later. take() advances simulated
 * time, so an exposure has ended before its rows are grabbed.
 */
#include "camera_fixture.h"

#include <cstdio>

#include "libzeb/camera/camera_driver.h"
#include "sim/sim.h"
#include "sim/sky/sky.h"

// camera is spliced after the sky member inside the camera object and device after that object, so
// each must start with a comma when it is not empty: camera = R"(, "serno": 9)" gives "camera":
// {"sky": {"pattern": "test"}, "serno": 9}.
std::string camera_description(int product, const std::string& release, const std::string& camera,
                               const std::string& device)
{
    std::string d = R"({"time_scale": 0, "usb": [{"name": "zebcam0", "product_id": )";
    d += std::to_string(product);
    d += R"(, "release": ")";
    d += release;
    d += R"(", "camera": {"sky": {"pattern": "test"})";
    d += camera;
    d += "}";
    d += device;
    d += "}]}";
    return d;
}

// Each pixel is the pattern value at the sensor position of its binned cell's corner: with 2x2
// binning from (10, 20), row r and column c use (10 + 2c, 20 + 2r).
std::vector<uint16_t> pattern_image(int32_t ul_x, int32_t ul_y, int32_t columns, int32_t rows,
                                    int32_t hbin, int32_t vbin)
{
    std::vector<uint16_t> image;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            image.push_back(sim::test_pattern_value(ul_x + c * hbin, ul_y + r * vbin, hbin, vbin));
    return image;
}

std::vector<uint16_t> first_line_rebuilt(const zeb_frame_geometry& geometry,
                                         const std::vector<uint8_t>& stream)
{
    const size_t s = size_t(geometry.left_width) + geometry.right_width;
    std::vector<uint16_t> row(s, 0);
    // A stream shorter than two bytes per pixel of a line gives a row of zeros.
    if (stream.size() < 2 * s)
        return row;
    // One line of the same outputs whose pixels hold their own positions:
    // its stream says which position each sample of a line comes from.
    zeb_frame_geometry one_line = geometry;
    one_line.grab_height = 1;
    one_line.bottom_height = 0;
    one_line.top_flush = one_line.bottom_flush = 0;
    std::vector<uint16_t> positions(s);
    for (size_t i = 0; i < s; ++i)
        positions[i] = uint16_t(i);
    const std::vector<uint8_t> order = sim::readout_stream(one_line, positions);
    // Samples are big-endian 16-bit pairs: sample k of the real stream goes to the position named
    // by sample k of the probe stream.
    for (size_t k = 0; k < s; ++k)
        row[size_t(order[2 * k] << 8 | order[2 * k + 1])] =
            uint16_t(stream[2 * k] << 8 | stream[2 * k + 1]);
    return row;
}

zeb_handle CameraTest::open(const std::string& description)
{
    // The previous handle is closed first, so one test can open several descriptions in turn.
    if (h >= 0)
        ZEBClose(h);
    h = -1;
    simulate(description);
    log.clear();
    EXPECT_EQ(ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0) << description;
    // Transfers made during the open are counted before the log is cleared, so transfers() can add
    // them to the ones that follow.
    opened_writes_ = count_lines("IOW ");
    opened_reads_ = count_lines("IOR ");
    log.clear();
    return h;
}

camdata* CameraTest::record() const { return zeb_camera_data(h); }

std::vector<std::string> CameraTest::requests() const { return requests(""); }

std::vector<std::string> CameraTest::requests(const std::string& start) const
{
    std::vector<std::string> out;
    // Keeps IOW lines that contain " : " followed by start; an empty start keeps every write.
    for (const auto& m : log.messages("INFO"))
        if (m.rfind("IOW ", 0) == 0 && m.find(" : " + start) != std::string::npos)
            out.push_back(m);
    return out;
}

std::vector<std::string> CameraTest::reads(int endpoint) const
{
    char prefix[16];
    // The endpoint is written as two lowercase hex digits, so endpoint 0x82 gives the prefix "IOR
    // ep:82 ".
    std::snprintf(prefix, sizeof prefix, "IOR ep:%02x ", unsigned(endpoint));
    std::vector<std::string> out;
    for (const auto& m : log.messages("INFO"))
        if (m.rfind(prefix, 0) == 0)
            out.push_back(m);
    return out;
}

int CameraTest::count_lines(const char* start) const
{
    int n = 0;
    for (const auto& m : log.messages("INFO"))
        n += m.rfind(start, 0) == 0;
    return n;
}

int CameraTest::transfers(const std::string& on) const
{
    // Only "bulk_out" and "bulk_in" are accepted; anything else fails the expectation and is
    // counted as reads.
    EXPECT_TRUE(on == "bulk_out" || on == "bulk_in") << on;
    return on == "bulk_out" ? opened_writes_ + count_lines("IOW ")
                            : opened_reads_ + count_lines("IOR ");
}

std::vector<std::string> CameraTest::messages(const std::string& word) const
{
    std::vector<std::string> out;
    static const char* transfer_lines[] = {"IOW ",
                                           "IOR ",
                                           "   ret:",
                                           "URB status:",
                                           "    USBD_",
                                           "    aborting",
                                           "    I/O operation",
                                           "    Transfer failed",
                                           "Bulkread failed",
                                           "Bulkwrite failed"};
    // Lines of the transfer trace are dropped, so tests see only the driver's other messages at
    // that level.
    for (const auto& m : log.messages(word)) {
        bool transfer = false;
        for (const char* t : transfer_lines)
            transfer = transfer || m.rfind(t, 0) == 0;
        if (!transfer)
            out.push_back(m);
    }
    return out;
}

void CameraTest::wait(double seconds) { sim::advance_time(seconds); }

std::vector<uint16_t> CameraTest::grab(int32_t rows, int32_t width)
{
    std::vector<uint16_t> image(size_t(rows) * size_t(width));
    // ZEBGrabRow is called once per row, each time into the next width-sized slice of image.
    for (int32_t r = 0; r < rows; ++r)
        EXPECT_EQ(ZEBGrabRow(h, image.data() + size_t(r) * size_t(width), width), 0) << "row " << r;
    return image;
}

std::vector<uint16_t> CameraTest::take(int32_t rows, int32_t width)
{
    EXPECT_EQ(ZEBExposeFrame(h), 0);
    // An hour of simulated time ensures the exposure has ended before any row is read.
    wait(3600);
    return grab(rows, width);
}
