// A plug-in object over simulated devices, driven as the host drives it,
// with what the tests look at: the plug-in's trace lines, the requests the
// camera received (from the library's log), and a clock of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin_system.h"
#include "plugin_support.h"
#include "support/log_capture.h"
#include "support/simulated_devices.h"
#include "support/temp_dir.h"

// One product-10 camera "zebcam0" (firmware 0x0220) of `width` x `height`
// visible pixels from (left, top), with the test pattern as its sky.
// `camera` adds fields to its "camera" object (after a comma); time_scale as
// given (0: the manual clock); `device` adds fields to the device.
std::string camera_json(double time_scale, int left = 4, int top = 2, int width = 240,
                        int height = 160, const std::string& camera = "",
                        const std::string& device = "");

// The tick count and clock of the test: each reading moves the clock on by
// one millisecond, so that a busy wait ends without real time passing.
struct TestClock {
    static std::atomic<uint32_t> ticks;
    static std::atomic<int32_t> clock;
    static int platform;
    static const PlugInSystem system;
};

class CameraPlugIn : public ::testing::Test {
public:
    // The requests written to the camera whose bytes begin with `start`
    // ("00 05"), each as its list of bytes.
    std::vector<std::vector<uint8_t>> Requests(const std::string& start = "") const;
    // Only those the calling thread wrote: the worker's own requests left out.
    std::vector<std::vector<uint8_t>> RequestsFromThisThread() const;

protected:
    CameraPlugIn();
    ~CameraPlugIn() override;

    // Stands the devices up and makes the plug-in (which scans for them).
    void Make(const std::string& json);
    // Makes the plug-in over `json`, opens camera 0 and reads its array.
    void Open(const std::string& json);
    // Waits for the worker to finish and trace its end; false after `ms`
    // milliseconds.
    bool WaitForWorker(int ms = 5000);
    // Polls GetCameraState until idle or an error (at most `ms`
    // milliseconds); the last state.
    int WaitForIdle(int ms = 5000);
    // TransferImage until done; the percentages reported, in order.
    std::vector<int> Transfer(int* result = nullptr);

    // The plug-in's trace messages (without their prefix), in order.
    std::vector<std::string> Trace() const;
    void ClearTrace();

    // Requests written to the camera from Make to the end of Open.
    size_t requests_since_make = 0;
    UserSettings settings;
    TempDir dir;
    std::string trace_path;
    LogCapture log;
    std::unique_ptr<SimulatedDevices> devices;
    std::unique_ptr<PlugIn> plugin;
    CCCDPlug* p = nullptr;
};

// Fields of the product-10 exposure request.
struct ExposeRequest {
    int width, x, height, y, hbin, vbin;
    uint32_t milliseconds;
    int flags;  // 0x01 dark, 0x02 trigger low, 0x04 trigger high, 0x08 flood
};
ExposeRequest decode_expose(const std::vector<uint8_t>& request);
