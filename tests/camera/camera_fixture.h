// What the camera tests share: simulated cameras described in a line,
// opened through the public API on the manual clock, the requests they were
// sent, and the test pattern's image to compare rows with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libzeb/camera/camdata.h"
#include "libzeb/include/libzeb.h"
#include "sim/devices/camera_models.h"
#include "support/library_session.h"

// One camera named zebcam0 of product 2 or 10 on the manual clock, with the
// test pattern as its sky.  `camera` holds more fields of its "camera"
// object (after a comma), `device` more fields of the device.
std::string camera_description(int product, const std::string& release,
                               const std::string& camera = "", const std::string& device = "");

// The test pattern as an exposure of this area and binning delivers it.
std::vector<uint16_t> pattern_image(int32_t ul_x, int32_t ul_y, int32_t columns, int32_t rows,
                                    int32_t hbin = 1, int32_t vbin = 1);

// What a host rebuilds from the first line's worth of a product-10 stream
// (S = left_width + right_width samples) taken as one line in readout
// order: each sample put where the outputs' clocks took it from.  Zeros
// when the stream holds less than one line.
std::vector<uint16_t> first_line_rebuilt(const zeb_frame_geometry& geometry,
                                         const std::vector<uint8_t>& stream);

class CameraTest : public LibrarySession {
protected:
    // Opens zebcam0 of the description; the log starts empty afterwards.
    zeb_handle open(const std::string& description);
    camdata* record() const;

    // The requests written to the camera ("IOW ep:01 len:0004 : 00 09 eb 80 ").
    std::vector<std::string> requests() const;
    // Those whose first bytes (after the length) read `start` ("00 05").
    std::vector<std::string> requests(const std::string& start) const;
    // Reads from an endpoint ("IOR ep:82 len:fa00 : ...").
    std::vector<std::string> reads(int endpoint) const;
    // Lines of one level without the transfers' own lines.
    std::vector<std::string> messages(const std::string& word) const;
    // Transfers of one kind ("bulk_out": requests written, "bulk_in":
    // replies and image data read) since the camera was described, counted
    // as the simulator counts them for its faults: a fault "after" this
    // many hits the next one.  The log must not have been cleared since
    // the open.
    int transfers(const std::string& on) const;

    // Exposes, lets the simulated exposure end, and grabs `rows` rows of
    // `width` pixels; every grab must succeed.
    std::vector<uint16_t> take(int32_t rows, int32_t width);
    std::vector<uint16_t> grab(int32_t rows, int32_t width);
    // Simulated seconds pass.
    void wait(double seconds);

    zeb_handle h = -1;

private:
    int count_lines(const char* start) const;
    int opened_writes_ = 0, opened_reads_ = 0;  // transfers of the open
};
