// Starting and stopping exposures: StartExposure checks and stores the
// request and hands it to the worker thread (grab_frame_thread.cpp).
#include <cstdint>
#include <cstdlib>

#include "plugin/ccd_plug.h"
#include "plugin/guard.h"
#include "plugin/plugin_system.h"
#include "plugin/trace.h"

namespace {

// Hundredths of a second whose milliseconds still fit the camera's signed
// 32-bit time: 24.8 days.
constexpr int kLongestExposure = INT32_MAX / 10;

void RunWorker(void* params) { GrabFrameThread(static_cast<GrabFrameParams*>(params)); }

}  // namespace

int CCCDPlug::StartExposure(int exposure, int x_start, int y_start, int num_x, int num_y, int bin_x,
                            int bin_y, int16_t light, int16_t fast_readout,
                            int16_t hold_shutter_open)
{
    return Guarded(PLUGIN_ERROR, [&] {
        CFuncTrace trace("CCCDPlug::StartExposure");
        trace.Print("-- Start exposure --");
        trace.Print("         Exposure: %d", exposure);
        trace.Print("           XStart: %d", x_start);
        trace.Print("           YStart: %d", y_start);
        trace.Print("             NumX: %d", num_x);
        trace.Print("             NumY: %d", num_y);
        trace.Print("             BinX: %d", bin_x);
        trace.Print("             BinY: %d", bin_y);
        trace.Print("            Light: %d", light);
        trace.Print("      FastReadout: %d", fast_readout);
        trace.Print("  HoldShutterOpen: %d", hold_shutter_open);

        if (ResetWorker() == -1)
            return PLUGIN_ERROR;

        // Once the host has read the mode list, FastReadout picks a mode.
        // After a change of the camera's mode one dark frame clears the
        // sensor (a flood mode clears it anyway).
        int clear_frames = 0;
        if (modes_requested_) {
            if (SetCameraMode(fast_readout) && flood_active_ == 0)
                clear_frames = 1;
            fast_readout = 0;
        }

        if (!camera_open_)
            return PLUGIN_ERROR;
        // In 64 bits: a window near the int range must not wrap into the array.
        if ((int64_t(x_start) + num_x) * bin_x > array_width_ ||
            (int64_t(y_start) + num_y) * bin_y > array_height_)
            return PLUGIN_BAD_ARGUMENT;
        if (num_x < 1 || num_y < 1)
            return PLUGIN_ERROR;
        // Below, the window is wholly inside the array (checked above with
        // the binning, which must then be at least 1 too).
        if (x_start < 0 || y_start < 0 || bin_x < 1 || bin_y < 1)
            return PLUGIN_BAD_ARGUMENT;
        // The camera takes signed 32-bit milliseconds: a longer time would
        // wrap into another one.
        if (exposure < 0 || exposure > kLongestExposure) {
            trace.Print("Exposure %d is out of range: 0 to %d hundredths of a second", exposure,
                        kLongestExposure);
            return PLUGIN_BAD_ARGUMENT;
        }

        // The buffer only grows: a smaller exposure reuses it.
        const int64_t pixels = int64_t(num_x) * num_y;
        if (image_capacity_ < pixels) {
            std::free(image_);
            image_ = static_cast<uint16_t*>(std::malloc(size_t(pixels) * sizeof(uint16_t)));
            image_capacity_ = image_ ? int(pixels) : 0;
            if (!image_)
                return PLUGIN_NO_MEMORY;
        }

        GrabFrameParams& p = *worker_;
        if (flood_active_ && fast_readout == 0) {
            p.rbi_exposure = rbi_exposure_;
            p.rbi_flushes = rbi_flushes_;
        } else {
            p.rbi_exposure = 0;
            p.rbi_flushes = 0;
        }
        p.clear_frames = clear_frames;

        light_ = light != 0;
        x_start_ = x_start;
        y_start_ = y_start;
        num_x_ = num_x;
        num_y_ = num_y;
        bin_x_ = bin_x;
        bin_y_ = bin_y;
        rows_read_ = 0;

        p.dev = camera_;
        p.nflushes = GetRegistryInt("Flushes", 0);
        if (fast_readout) {
            // Within 5 s of the end of the last transfer the sensor is
            // still clean: a fast exposure is not flushed at all.
            p.nflushes = 1;
            if (fast_readout_deadline_ != 0 && System().tick_count() < fast_readout_deadline_)
                p.nflushes = 0;
        }
        p.exposure = exposure * 10;  // within range, checked above
        p.grabmode = light ? ZEB_FRAME_TYPE_NORMAL : ZEB_FRAME_TYPE_DARK;
        p.ul_x = x_start * bin_x + origin_x_;
        p.ul_y = y_start * bin_y + origin_y_;
        p.lr_x = p.ul_x + num_x;
        p.lr_y = p.ul_y + num_y;
        p.bin_x = bin_x;
        p.bin_y = bin_y;
        p.trigger = trigger_mode_;
        p.shutter = shutter_state_;

        if (!p.thread.start(RunWorker, &p))
            return PLUGIN_BAD_ARGUMENT;
        return PLUGIN_OK;
    });
}

void CCCDPlug::AbortExposure()
{
    Guarded([&] {
        worker_->abort = 1;
        // A worker that does not stop in time keeps its thread: the next
        // StartExposure waits for it again rather than run beside it.
        if (worker_->thread.running() && worker_->thread.join(worker_stop_timeout_ms_)) {
            // Cancels an exposure the worker had already started.
            ZEBCancelExposure(camera_);
            ResetWorker();
        }
        fast_readout_deadline_ = 0;
    });
}

int CCCDPlug::ResetWorker()
{
    worker_->abort = 1;
    if (worker_->thread.running() && !worker_->thread.join(worker_stop_timeout_ms_))
        return -1;
    worker_->Clear();
    return 0;
}
