// Following an exposure: the camera's state as the host sees it, and the
// image read into the host's buffer a few rows at a time.
#include <algorithm>

#include "plugin/ccd_plug.h"
#include "plugin/guard.h"
#include "plugin/plugin_system.h"
#include "plugin/trace.h"

namespace {

// Rows per call: the host stays responsive and shows progress.
constexpr int kRowsPerCall = 20;
// A fast exposure within this time of the end of a transfer is not flushed.
constexpr uint32_t kFastReadoutMs = 5000;

}  // namespace

// Done is set only by a call that finds no row left.
int CCCDPlug::TransferImage(int16_t* done, int* percent)
{
    return Guarded(PLUGIN_ERROR, [&] {
        CFuncTrace trace("CCCDPlug::TransferImage");
        // Rows to read but nowhere to put them (the camera was closed since
        // the exposure): nothing is read.
        if (rows_read_ < num_y_ && !image_) {
            *percent = 100;
            *done = 1;
            return PLUGIN_ERROR;
        }
        for (int i = 0; i < kRowsPerCall; ++i) {
            if (rows_read_ >= num_y_) {
                *percent = 100;
                *done = 1;
                fast_readout_deadline_ = System().tick_count() + kFastReadoutMs;
                return PLUGIN_OK;
            }
            uint16_t* row = image_ + size_t(rows_read_) * size_t(num_x_);
            ++rows_read_;
            if (ZEBGrabRow(camera_, row, num_x_) != 0) {
                // The rows that will not come are zeros in the host's image,
                // never what its buffer held before (an earlier frame).
                std::fill(row, image_ + size_t(num_y_) * size_t(num_x_), uint16_t(0));
                *percent = 100;
                *done = 1;
                return PLUGIN_DEVICE_ERROR;
            }
        }
        *percent = int(int64_t(rows_read_) * 100 / num_y_);
        return PLUGIN_OK;
    });
}

void CCCDPlug::GetCameraState(int* state, int16_t* light)
{
    Guarded([&] {
        CFuncTrace trace("CCCDPlug::GetCameraState");
        *light = light_;
        *state = CAMERA_STATE_IDLE;
        // The worker is still setting up (flood, clearing frames,
        // programming): the camera is not asked.
        if (worker_->thread.running() && worker_->done == 0) {
            *state = CAMERA_STATE_FLUSHING;
            trace.Print("Flushing");
            return;
        }
        uint32_t status = 0;
        if (ZEBGetDeviceStatus(camera_, &status) != 0) {
            *state = CAMERA_STATE_ERROR;
            trace.Print("ZEBGetDeviceStatus() error");
            return;
        }
        int32_t remaining = 0;
        if (ZEBGetExposureStatus(camera_, &remaining) != 0) {
            *state = CAMERA_STATE_ERROR;
            trace.Print("ZEBGetExposureStatus() error");
            return;
        }
        if (status == ZEB_CAMERA_STATUS_UNKNOWN) {
            // A camera without status reporting: only the time left counts.
            trace.Print("Exposing");
            *state = CAMERA_STATE_EXPOSING;
            if (remaining == 0) {
                trace.Print("Exposure idle");
                *state = CAMERA_STATE_IDLE;
            } else {
                trace.Print("Exposure");
            }
            return;
        }
        switch (status & ZEB_CAMERA_STATUS_MASK) {
        case ZEB_CAMERA_STATUS_IDLE:
            trace.Print("Camera Idle");
            *state = CAMERA_STATE_IDLE;
            break;
        case ZEB_CAMERA_STATUS_WAITING_FOR_TRIGGER:
            trace.Print("Waiting for trigger");
            *state = CAMERA_STATE_WAITING_TRIGGER;
            break;
        case ZEB_CAMERA_STATUS_EXPOSING:
            trace.Print("Exposing");
            *state = CAMERA_STATE_EXPOSING;
            break;
        case ZEB_CAMERA_STATUS_READING_CCD:
            trace.Print("Reading CCD");
            *state = CAMERA_STATE_READING;
            break;
        }
        if (remaining == 0 && (status & ZEB_CAMERA_DATA_READY)) {
            trace.Print("Exposure Idle");
            *state = CAMERA_STATE_IDLE;
        }
    });
}
