/*
 * Rebuilds a simulated camera's sky renderer from its JSON description, apart from the simulated
 * device. Tests can then render the frame any exposure should give and search for the frame number
 * a received image matches. Parts holds the parsed description, a clock and world made for this
 * renderer, and the sensor temperature. take_frame runs an exposure through the public API:
 * settings calls, the exposure, a polling wait until it ends, then one ZEBGrabRow per row,
 * stopping at the first error.
 */
#include "support/sky_frames.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "sim/bus/clock.h"
#include "sim/bus/world.h"
#include "sim/description/json_reading.h"
#include "sim/description/kinds.h"
#include "sim/sky/sky.h"

struct SkyFrames::Parts {
    nlohmann::json description;
    sim::Shared shared{std::make_shared<sim::Clock>(0), std::make_shared<sim::World>()};
    std::unique_ptr<sim::Sky> sky;
    // The sensor temperature given to every render: 20 unless the camera's cooler section gives an
    // ambient value.
    double celsius = 20;
};

SkyFrames::SkyFrames(const std::string& description, size_t device) : parts_(new Parts)
{
    parts_->description = nlohmann::json::parse(description);
    // at() throws for a missing usb list, index or camera entry, so a description without them
    // fails in the constructor.
    const nlohmann::json& camera = parts_->description.at("usb").at(device).at("camera");
    // The sensor as the description gives it.
    sim::SensorGeometry sensor;
    sensor.array_width = camera.at("array")[0];
    sensor.array_height = camera.at("array")[1];
    sensor.visible_left = camera.at("visible")[0];
    sensor.visible_top = camera.at("visible")[1];
    sensor.visible_width = camera.at("visible")[2];
    sensor.visible_height = camera.at("visible")[3];
    if (camera.contains("pixel"))
        sensor.pixel_microns = camera["pixel"][0];
    if (camera.contains("cooler") && camera["cooler"].contains("ambient"))
        parts_->celsius = camera["cooler"]["ambient"];
    const sim::Reading reading(camera, "camera");
    parts_->sky = sim::read_sky(reading, parts_->shared, sensor);
}

SkyFrames::~SkyFrames() = default;

std::vector<uint16_t> SkyFrames::render(const FrameRequest& frame, uint64_t frame_number) const
{
    sim::Exposure e;
    e.ul_x = frame.left;
    e.ul_y = frame.top;
    e.columns = frame.columns();
    e.rows = frame.rows();
    e.hbin = e.vbin = frame.bin;
    e.seconds = frame.seconds;
    // A dark frame is rendered with the shutter closed.
    e.shutter_open = !frame.dark;
    e.sensor_celsius = parts_->celsius;
    e.frame_number = frame_number;
    return parts_->sky->render(e);
}

int64_t SkyFrames::frame_number_of(const std::vector<uint16_t>& pixels, const FrameRequest& frame,
                                   uint64_t up_to) const
{
    // Renders each candidate from 0 to up_to inclusive and compares whole frames, so the cost
    // grows with up_to times the frame size.
    for (uint64_t n = 0; n <= up_to; ++n)
        if (render(frame, n) == pixels)
            return int64_t(n);
    return -1;
}

int take_frame(zeb_handle camera, const FrameRequest& frame, std::vector<uint16_t>* pixels,
               std::string* doing)
{
    int error = 0;
    // A step runs only while no earlier step has failed, and it records its name before calling,
    // so *doing names the call that failed.
    auto step = [&](const char* what, auto call) {
        if (error == 0) {
            *doing = what;
            error = call();
        }
        return error == 0;
    };
    step("ZEBSetFrameType", [&] {
        return ZEBSetFrameType(camera, frame.dark ? ZEB_FRAME_TYPE_DARK : ZEB_FRAME_TYPE_NORMAL);
    });
    step("ZEBSetHBin", [&] { return ZEBSetHBin(camera, frame.bin); });
    step("ZEBSetVBin", [&] { return ZEBSetVBin(camera, frame.bin); });
    step("ZEBSetImageArea", [&] {
        // The lower right corner passed is left plus columns: with bin 1, left 20 and right 580
        // give 560 columns and a right edge of 580.
        return ZEBSetImageArea(camera, frame.left, frame.top, frame.left + frame.columns(),
                               frame.top + frame.rows());
    });
    step("ZEBSetExposureTime",
         [&] { return ZEBSetExposureTime(camera, int32_t(frame.seconds * 1000 + 0.5)); });
    step("ZEBExposeFrame", [&] { return ZEBExposeFrame(camera); });
    // Until the time is up and the camera (where it says) holds the image;
    // a camera that never gets there is given up after a minute.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (bool over = false; error == 0 && !over;) {
        int32_t remaining = 0;
        uint32_t status = ZEB_CAMERA_STATUS_UNKNOWN;
        step("ZEBGetExposureStatus", [&] { return ZEBGetExposureStatus(camera, &remaining); });
        step("ZEBGetDeviceStatus", [&] { return ZEBGetDeviceStatus(camera, &status); });
        const uint32_t phase = status & ZEB_CAMERA_STATUS_MASK;
        // The wait is over once no time remains and the status is unknown, has data ready set, or
        // is in the idle phase.
        over =
            remaining <= 0 && (status == ZEB_CAMERA_STATUS_UNKNOWN ||
                               (status & ZEB_CAMERA_DATA_READY) || phase == ZEB_CAMERA_STATUS_IDLE);
        if (!over && error == 0) {
            // Polling continues every 2 ms for up to a minute, then gives up with ZEB_ERR_IO.
            if (std::chrono::steady_clock::now() > give_up) {
                *doing = "waiting for the exposure to end";
                return ZEB_ERR_IO;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The buffer is sized and zeroed before any row is read, so rows left unread after an error
    // stay 0.
    pixels->assign(size_t(frame.columns()) * size_t(frame.rows()), 0);
    for (int32_t r = 0; r < frame.rows() && error == 0; ++r)
        step("ZEBGrabRow", [&] {
            // Row r lands at offset r times columns; with 560 columns, row 2 starts at 1120.
            return ZEBGrabRow(camera, pixels->data() + size_t(r) * size_t(frame.columns()),
                              frame.columns());
        });
    return error;
}
