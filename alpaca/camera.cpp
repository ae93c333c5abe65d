/*
 * Serves one camera through request tables: the constructor maps lowercase member names to getter
 * and putter closures, most of which take mutex_ and refuse while width_ is 0, the mark of a
 * closed connection. on_open reads the sensor's geometry, binning limit, readout modes and cooler
 * abilities with the handle, then stores them all at once under the lock. An exposure starts
 * inside on_device. After that, step() runs repeatedly on the scheduled thread: poll_exposure
 * until the camera reports the frame done, then download_rows in timed strips into incoming_,
 * which becomes image_. Abort, stop, disconnect and failures end a run by changing phase_, and the
 * cooler's set point is kept in the device's saved settings.
 */
#include "alpaca/camera.h"

#include <algorithm>
#include <cmath>

#include <libzeb_ext.h>

#include "alpaca/log.h"
#include "alpaca/utc_time.h"
#include "tools/focus/frame_download.h"
#include "tools/zeb/image_summary.h"
#include "tools/zeb/png_preview.h"

namespace alpaca {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Exposure times the library takes: whole milliseconds in 32 bits.
constexpr double longest_exposure = 2147483.0;
// Set points the cameras take (the camera plug-in keeps within them too).
constexpr double coldest = -55, warmest = 45;
// "Cooler off": the cameras have no switch; the camera plug-in holds 20
// degrees instead, and so does this server.
constexpr double cooler_off_set_point = 20.0;
// Rows read in one go before other requests get their turn.
constexpr int32_t strip_rows = 32;
// Each download_rows call reads for about this long and then returns, so the scheduler can run
// other work between strips.
constexpr auto download_slice = 100ms;
// An exposure whose status has not changed for this long has stalled.
constexpr auto stall_limit = 60s;

// Builds the not_implemented refusal for members the library cannot supply, naming the member,
// e.g. "gain is not implemented: libzeb's cameras do not tell it".
Outcome not_implemented_member(const char* what)
{
    return Outcome::fail(not_implemented, std::string(what) + " is not implemented: " +
                                              "libzeb's cameras do not tell it");
}

}  // namespace

// Restores the saved set point, then fills getters_ and putters_; no camera is touched here, so
// every reading that needs the hardware waits for on_open or a request.
Camera::Camera(Identity identity, Settings& settings) : Device(std::move(identity), settings)
{
    const nlohmann::json saved = settings_.device(this->identity().key);
    // Only a numeric saved value is taken; anything else leaves set_point_ empty, so
    // SetCCDTemperature reports "no set point" until a client gives one.
    if (saved.contains("set_point") && saved["set_point"].is_number())
        set_point_ = saved["set_point"].get<double>();

    // Members whose value the camera told when connecting, or the client set.
    auto value = [this](auto read) {
        return [this, read](const Parameters&) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (width_ == 0)
                return Outcome::fail(not_connected,
                                     label() + " is not connected: set Connected first");
            return Outcome::of(read());
        };
    };
    getters_["cameraxsize"] = value([this] { return width_; });
    getters_["cameraysize"] = value([this] { return height_; });
    getters_["pixelsizex"] = value([this] { return pixel_width_; });
    getters_["pixelsizey"] = value([this] { return pixel_height_; });
    getters_["maxbinx"] = value([this] { return max_bin_; });
    getters_["maxbiny"] = value([this] { return max_bin_; });
    getters_["binx"] = value([this] { return bin_x_; });
    getters_["biny"] = value([this] { return bin_y_; });
    getters_["startx"] = value([this] { return start_x_; });
    getters_["starty"] = value([this] { return start_y_; });
    getters_["numx"] = value([this] { return num_x_; });
    getters_["numy"] = value([this] { return num_y_; });
    // 65535 is the largest value of the 16-bit samples that ZEBGrabRow writes into the uint16_t
    // rows.
    getters_["maxadu"] = value([] { return 65535; });
    getters_["exposuremin"] = value([] { return 0.0; });
    getters_["exposuremax"] = value([] { return longest_exposure; });
    // One millisecond, because start_exposure rounds the duration to whole milliseconds before
    // giving it to the camera.
    getters_["exposureresolution"] = value([] { return 0.001; });
    getters_["canabortexposure"] = value([] { return true; });
    getters_["canasymmetricbin"] = value([] { return true; });
    getters_["canfastreadout"] = value([] { return false; });
    getters_["canpulseguide"] = value([] { return false; });
    getters_["cangetcoolerpower"] = value([this] { return has_power_; });
    getters_["cansetccdtemperature"] = value([this] { return has_cooler_; });
    getters_["canstopexposure"] = value([this] { return can_stop_; });
    getters_["hasshutter"] = value([] { return true; });
    getters_["sensorname"] = value([this] { return sensor_; });
    getters_["sensortype"] = value([] { return 0; });  // monochrome: one plane of samples
    getters_["readoutmodes"] = value([this] { return modes_; });
    getters_["readoutmode"] = value([this] { return mode_; });
    // True only after download_rows has moved a complete image into image_ and set phase_ back to
    // idle; during an exposure, a download or after a failure it is false.
    getters_["imageready"] = value([this] { return phase_ == Phase::idle && image_ != nullptr; });
    // Served by the server itself, which streams the image (Camera::image).
    getters_["imagearray"] = [](const Parameters&) {
        return Outcome::fail(invalid_operation, "the image is sent by the server");
    };
    getters_["camerastate"] = [this](const Parameters&) { return camera_state(); };
    getters_["percentcompleted"] = [this](const Parameters&) { return percent_completed(); };
    // The text is the wall-clock time taken just before ZEBExposeFrame, in UTC, set only when the
    // exposure was started successfully.
    getters_["lastexposurestarttime"] = [this](const Parameters&) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!last_start_)
            return Outcome::fail(value_not_set, "no exposure has been started yet");
        return Outcome::of(*last_start_);
    };
    // Set by poll_exposure when the exposure ends: the rounded requested seconds, or the time
    // actually elapsed if StopExposure ended it early.
    getters_["lastexposureduration"] = [this](const Parameters&) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!last_duration_)
            return Outcome::fail(value_not_set, "no exposure has ended yet");
        return Outcome::of(*last_duration_);
    };
    getters_["ccdtemperature"] = [this](const Parameters&) { return temperature(); };
    getters_["coolerpower"] = [this](const Parameters&) { return cooler_power(); };
    getters_["cooleron"] = [this](const Parameters&) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!has_cooler_)
            return Outcome::fail(not_implemented, label() + " has no cooler");
        return Outcome::of(cooler_on_);
    };
    // Readable only when the camera has a cooler and a set point exists, either restored from the
    // settings or put by a client.
    getters_["setccdtemperature"] = [this](const Parameters&) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!has_cooler_)
            return Outcome::fail(not_implemented, label() + " has no cooler");
        if (!set_point_)
            return Outcome::fail(value_not_set, "no set point has been given yet");
        return Outcome::of(*set_point_);
    };

    putters_["startexposure"] = [this](const Parameters& p) { return start_exposure(p); };
    putters_["abortexposure"] = [this](const Parameters&) { return abort_exposure(); };
    putters_["stopexposure"] = [this](const Parameters&) { return stop_exposure(); };
    // Binning is only stored here; the camera receives it at the next StartExposure, and the frame
    // is checked against it only then.
    putters_["binx"] = [this](const Parameters& p) {
        return put_binning(true, p.required_int("BinX"));
    };
    putters_["biny"] = [this](const Parameters& p) {
        return put_binning(false, p.required_int("BinY"));
    };
    // Start coordinates may be 0 and sizes must be at least 1; the upper bounds depend on binning,
    // which can still change, so start_exposure checks them.
    putters_["startx"] = [this](const Parameters& p) {
        return put_frame(&start_x_, p.required_int("StartX"), 0, "StartX");
    };
    putters_["starty"] = [this](const Parameters& p) {
        return put_frame(&start_y_, p.required_int("StartY"), 0, "StartY");
    };
    putters_["numx"] = [this](const Parameters& p) {
        return put_frame(&num_x_, p.required_int("NumX"), 1, "NumX");
    };
    putters_["numy"] = [this](const Parameters& p) {
        return put_frame(&num_y_, p.required_int("NumY"), 1, "NumY");
    };
    putters_["cooleron"] = [this](const Parameters& p) {
        return put_cooler_on(p.required_bool("CoolerOn"));
    };
    putters_["setccdtemperature"] = [this](const Parameters& p) {
        return put_set_point(p.required_double("SetCCDTemperature"));
    };
    putters_["readoutmode"] = [this](const Parameters& p) {
        return put_readout_mode(p.required_int("ReadoutMode"));
    };

    // What the library cannot tell or do: refused, never made up.
    for (const char* m :
         {"bayeroffsetx", "bayeroffsety", "electronsperadu", "fullwellcapacity", "gain", "gainmax",
          "gainmin", "gains", "offset", "offsetmax", "offsetmin", "offsets", "heatsinktemperature",
          "fastreadout", "ispulseguiding", "subexposureduration", "imagearrayvariant"})
        getters_[m] = [m](const Parameters&) { return not_implemented_member(m); };
    // The setters read their parameter first: a malformed request stays a
    // malformed request.
    for (auto [m, parameter] : {std::pair{"gain", "Gain"},
                                {"offset", "Offset"},
                                {"fastreadout", "FastReadout"},
                                {"subexposureduration", "SubExposureDuration"}})
        putters_[m] = [m = m, parameter = parameter](const Parameters& p) {
            p.required_text(parameter);
            return not_implemented_member(m);
        };
    putters_["pulseguide"] = [](const Parameters& p) {
        p.required_int("Direction");
        p.required_int("Duration");
        return Outcome::fail(not_implemented, "pulseguide is not implemented: no guide output");
    };
}

// shutdown() runs in the destructor body, while this class's own members still exist.
Camera::~Camera() { shutdown(); }

// Reads every value first and returns the library's error code with *doing naming the failed step;
// the camera's fields are written only after all reads succeed, under one lock, so getters never
// see a half-filled set. Returns 0 on success.
int Camera::on_open(zeb_handle h, std::string* doing)
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    *doing = "read the sensor's visible area";
    // The visible area comes as corner coordinates: x0 10 and x1 3010 give width_ 3000, and
    // exposures are placed relative to x0.
    if (int e = ZEBGetVisibleArea(h, &x0, &y0, &x1, &y1))
        return e;
    double pw = 0, ph = 0;
    *doing = "read the pixel size";
    if (int e = ZEBGetPixelSize(h, &pw, &ph))
        return e;
    // The library tells no binning limit; the camera's driver refuses what
    // the camera cannot do, so the largest factor taken is the limit.
    int best = 1;
    // Tries factors from largest down and keeps the first one both axes accept; if 16 and 8 are
    // refused and 4 accepted, max_bin_ is 4. If none is accepted, the limit stays 1.
    for (int bin : {16, 8, 4, 3, 2})
        if (ZEBSetHBin(h, bin) == 0 && ZEBSetVBin(h, bin) == 0) {
            best = bin;
            break;
        }
    // Puts the camera back to 1x1 after probing, matching the bin_x_ and bin_y_ of 1 stored below;
    // the results are not checked.
    ZEBSetHBin(h, 1);
    ZEBSetVBin(h, 1);
    std::vector<std::string> modes;
    char text[128];
    // Reads mode names by index until the library refuses or 16 have been read; an empty name
    // becomes "Mode 3" and so on.
    for (int32_t m = 0; m < 16 && ZEBGetCameraModeString(h, m, text, sizeof text) == 0; ++m)
        modes.push_back(text[0] ? text : "Mode " + std::to_string(m));
    int32_t mode = 0;
    if (modes.empty()) {
        modes.push_back("Normal");  // the one way the camera reads out
    } else if (ZEBGetCameraMode(h, &mode) != 0 || mode < 0 || size_t(mode) >= modes.size()) {
        mode = 0;
    }
    double degrees = 0, power = 0;
    // A cooler is assumed exactly when the temperature can be read, and cooler power is asked only
    // then; neither failure stops the connection.
    const bool cooler = ZEBGetTemperature(h, &degrees) == 0;
    const bool has_power = cooler && ZEBGetCoolerPower(h, &power) == 0;
    uint32_t capabilities = 0;
    // StopExposure is offered only when the capability bit for ending an exposure early is set.
    const bool can_stop =
        ZEBGetCapabilities(h, &capabilities) == 0 && (capabilities & ZEB_EXT_SUPPORTS_END_EXPOSURE);
    const std::string sensor = ZEBGetSensorName(h, text, sizeof text) == 0 ? text : "";

    std::lock_guard<std::mutex> lock(mutex_);
    visible_x_ = x0;
    visible_y_ = y0;
    width_ = x1 - x0;
    height_ = y1 - y0;
    // Cameras give the size as a single-precision number (6.80000019...).
    pixel_width_ = std::round(pw * 1e4) / 1e4;
    pixel_height_ = std::round(ph * 1e4) / 1e4;
    max_bin_ = best;
    modes_ = modes;
    mode_ = mode;
    has_cooler_ = cooler;
    has_power_ = has_power;
    can_stop_ = can_stop;
    sensor_ = sensor;
    // Each connection starts unbinned with the full sensor as frame, the cooler marked off and no
    // image, while set_point_ survives from before.
    bin_x_ = bin_y_ = 1;
    start_x_ = start_y_ = 0;
    num_x_ = width_;
    num_y_ = height_;
    cooler_on_ = false;
    phase_ = Phase::idle;
    image_.reset();
    return 0;
}

// Under the lock, an exposure or download under way is noted and phase_ set to idle, so the next
// step() call ends the polling; width_ 0 then makes every connected-only request refuse. The
// camera is cancelled outside the lock.
void Camera::on_close()
{
    zeb_handle handle = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (phase_ == Phase::exposing || phase_ == Phase::downloading) {
            handle = exposure_handle_;
            phase_ = Phase::idle;
        }
        width_ = 0;
    }
    if (handle != -1) {
        ZEBCancelExposure(handle);
        log_line(label() + ": the exposure under way was cancelled (disconnected)");
    }
    // Uses the running exposure's handle when there was one, else the last handle stored;
    // release_lock does nothing unless the device lock is held.
    release_lock(handle != -1 ? handle : exposure_handle_);
    exposure_handle_ = -1;
}

// Unlocks only when the lock is held and the handle is valid; locked_ is cleared either way, so
// later calls do nothing.
void Camera::release_lock(zeb_handle handle)
{
    if (locked_ && handle != -1)
        ZEBUnlockDevice(handle);
    locked_ = false;
}

Outcome Camera::put_binning(bool x, int32_t bin)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (width_ == 0)
        return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
    // The range is 1 to the max_bin_ found by on_open; x picks which axis receives the value.
    if (bin < 1 || bin > max_bin_)
        return Outcome::fail(invalid_value, "binning " + std::to_string(bin) +
                                                " is beyond the camera's 1 to " +
                                                std::to_string(max_bin_));
    (x ? bin_x_ : bin_y_) = bin;
    return Outcome::done();
}

Outcome Camera::put_frame(int32_t* field, int32_t value, int32_t lowest, const char* name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (width_ == 0)
        return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
    if (value < lowest)
        return Outcome::fail(invalid_value, std::string(name) + " " + std::to_string(value) +
                                                " is below " + std::to_string(lowest));
    *field = value;
    return Outcome::done();
}

// Both parameters are read before the device is used, so a malformed request fails without
// touching the camera. Frame values are copied under the lock so puts made during the exposure do
// not affect it.
Outcome Camera::start_exposure(const Parameters& p)
{
    const double seconds = p.required_double("Duration");
    const bool light = p.required_bool("Light");
    return on_device([this, seconds, light](zeb_handle h) {
        int32_t ul_x, ul_y, columns, rows, hbin, vbin;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ == Phase::exposing || phase_ == Phase::downloading)
                return Outcome::fail(invalid_operation, label() + " is taking an image already");
            if (seconds < 0 || seconds > longest_exposure)
                return Outcome::fail(invalid_value, "Duration " + std::to_string(seconds) +
                                                        " is outside 0 to 2147483 seconds");
            // Start plus size must fit the binned sensor: width 3000 at bin 2 gives 1500, so
            // StartX 100 with NumX 1400 fits and NumX 1401 is refused.
            if (start_x_ + num_x_ > width_ / bin_x_ || start_y_ + num_y_ > height_ / bin_y_)
                return Outcome::fail(
                    invalid_value, "the frame (StartX " + std::to_string(start_x_) + ", StartY " +
                                       std::to_string(start_y_) + ", NumX " +
                                       std::to_string(num_x_) + ", NumY " + std::to_string(num_y_) +
                                       ", binned " + std::to_string(bin_x_) + "x" +
                                       std::to_string(bin_y_) + ") is not within the sensor's " +
                                       std::to_string(width_ / bin_x_) + "x" +
                                       std::to_string(height_ / bin_y_) + " binned pixels");
            hbin = bin_x_;
            vbin = bin_y_;
            // The origin is in unbinned sensor pixels: visible_x_ 10, StartX 100 and bin 2 give 10
            // + 200 = 210.
            ul_x = visible_x_ + start_x_ * hbin;
            ul_y = visible_y_ + start_y_ * vbin;
            columns = num_x_;
            rows = num_y_;
        }
        // Other programs wait for the camera until the image is in.
        int error = ZEBLockDevice(h);
        if (error)
            return failure("take the device lock", error);
        locked_ = true;
        const char* doing = "";
        // Runs a step only while every step before it succeeded, recording its name, so a failure
        // is reported with the first step that failed.
        auto then = [&](const char* what, auto call) {
            if (error == 0) {
                doing = what;
                error = call();
            }
        };
        // Rounds to whole milliseconds: 1.2345 s becomes 1235 ms. The largest duration, 2147483 s,
        // gives 2147483000, which fits in 32 bits.
        const int32_t milliseconds = int32_t(std::llround(seconds * 1000));
        then("take control of the shutter",
             [&] { return ZEBControlShutter(h, ZEB_SHUTTER_CLOSE); });
        then("set the frame type", [&] {
            return ZEBSetFrameType(h, light ? ZEB_FRAME_TYPE_NORMAL : ZEB_FRAME_TYPE_DARK);
        });
        then("set the binning", [&] { return ZEBSetHBin(h, hbin); });
        then("set the binning", [&] { return ZEBSetVBin(h, vbin); });
        then("set the image area",
             [&] { return ZEBSetImageArea(h, ul_x, ul_y, ul_x + columns, ul_y + rows); });
        then("set the exposure time", [&] { return ZEBSetExposureTime(h, milliseconds); });
        // Taken just before the exposure starts, and kept only if ZEBExposeFrame succeeds.
        const auto start = std::chrono::system_clock::now();
        then("start the exposure", [&] { return ZEBExposeFrame(h); });
        // On any failure the device lock is given back and phase_ is left as it was, so no run
        // begins.
        if (error) {
            release_lock(h);
            return failure(doing, error);
        }
        answered();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // last_remaining_ of -1 marks "no status read yet", which keeps the stall check off
            // until the first poll. seconds_ comes from the rounded milliseconds, and the previous
            // image and duration are dropped.
            phase_ = Phase::exposing;
            waiting_state_ = 2;
            exposure_handle_ = h;
            seconds_ = milliseconds / 1000.0;
            started_ = last_change_ = Clock::now();
            stop_requested_ = false;
            last_remaining_ = -1;
            last_status_ = ZEB_CAMERA_STATUS_UNKNOWN;
            incoming_ = std::make_shared<Image>(columns, rows);
            next_row_ = 0;
            image_.reset();
            last_start_ = utc_text(start, false);
            last_duration_.reset();
        }
        log_line(label() + ": exposing " + (light ? "a light" : "a dark") + " frame of " +
                 std::to_string(seconds_) + " s, " + std::to_string(columns) + "x" +
                 std::to_string(rows) + " pixels binned " + std::to_string(hbin) + "x" +
                 std::to_string(vbin));
        // The first poll runs 10 ms later; each step's return value sets the delay to the next
        // call, and std::nullopt ends the run.
        thread().schedule([this] { return step(); }, 10ms);
        return Outcome::done();
    });
}

// Reads the handle and phase under the lock and does the slow camera work outside it, so an abort
// or disconnect in between takes effect at the next call.
std::optional<std::chrono::milliseconds> Camera::step()
{
    zeb_handle h;
    Phase phase;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        h = exposure_handle_;
        phase = phase_;
    }
    if (phase == Phase::exposing)
        return poll_exposure(h);
    if (phase == Phase::downloading)
        return download_rows(h);
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> Camera::poll_exposure(zeb_handle h)
{
    bool stalled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A stall needs at least one status read and more than 60 s since remaining time or status
        // last changed.
        stalled = last_remaining_ != -1 && Clock::now() - last_change_ > stall_limit;
    }
    if (stalled) {
        fail_exposure(h, failure("finish the exposure (no change for a minute)", ZEB_ERR_IO));
        return std::nullopt;
    }
    int32_t remaining = 0;
    uint32_t status = ZEB_CAMERA_STATUS_UNKNOWN;
    if (int e = ZEBGetExposureStatus(h, &remaining)) {
        fail_exposure(h, failure("read the exposure status", e));
        return std::nullopt;
    }
    if (int e = ZEBGetDeviceStatus(h, &status)) {
        fail_exposure(h, failure("read the camera's status", e));
        return std::nullopt;
    }
    const bool reports = status != ZEB_CAMERA_STATUS_UNKNOWN;
    const uint32_t state = status & ZEB_CAMERA_STATUS_MASK;
    std::lock_guard<std::mutex> lock(mutex_);
    // The exposure is over when no time remains and the camera reports no status, reports data
    // ready, or is idle. The duration is seconds_, or the time from start to the stop request; 0ms
    // starts the download at once.
    if (remaining <= 0 &&
        (!reports || (status & ZEB_CAMERA_DATA_READY) || state == ZEB_CAMERA_STATUS_IDLE)) {
        phase_ = Phase::downloading;
        const auto ended = stop_requested_ ? stopped_ : Clock::now();
        last_duration_ =
            stop_requested_ ? std::chrono::duration<double>(ended - started_).count() : seconds_;
        return 0ms;
    }
    // These are the CameraState numbers served while exposing: 1 waiting, 2 exposing, 3 reading.
    // Without a status, 2 holds while time remains and 3 after.
    waiting_state_ = !reports                                         ? (remaining > 0 ? 2 : 3)
                     : state == ZEB_CAMERA_STATUS_WAITING_FOR_TRIGGER ? 1
                     : state == ZEB_CAMERA_STATUS_READING_CCD         ? 3
                                                                      : 2;
    // last_change_ moves only when something differs from the previous poll, which is what the
    // stall check measures.
    if (remaining != last_remaining_ || status != last_status_) {
        last_remaining_ = remaining;
        last_status_ = status;
        last_change_ = Clock::now();
    }
    // Once stalled, returns 0ms so the next call fails the exposure at once; otherwise it polls
    // every 100 ms while over a second remains and every 20 ms near the end.
    return Clock::now() - last_change_ > stall_limit ? 0ms : remaining > 1000 ? 100ms : 20ms;
}

// Continues from next_row_ across calls: a 100-row image is read as strips of 32, 32, 32 and 4.
// Each row is checked with focus::row_arrived, and a row it rejects fails the exposure.
std::optional<std::chrono::milliseconds> Camera::download_rows(zeb_handle h)
{
    std::shared_ptr<Image> image;
    int32_t row;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        image = incoming_;
        row = next_row_;
    }
    const int32_t width = image->width(), height = image->height();
    const auto until = Clock::now() + download_slice;
    // The deadline is checked before each strip, so a call reads at least one strip and may run
    // past the slice by one strip's time.
    while (row < height && Clock::now() < until) {
        const int32_t count = std::min(strip_rows, height - row);
        strip_.resize(size_t(count) * width);
        for (int32_t r = 0; r < count; ++r) {
            uint16_t* pixels = &strip_[size_t(r) * width];
            const std::string where =
                "download row " + std::to_string(row + r + 1) + " of " + std::to_string(height);
            if (int e = ZEBGrabRow(h, pixels, width)) {
                fail_exposure(h, failure(where, e));
                return std::nullopt;
            }
            if (!focus::row_arrived(pixels, width)) {
                fail_exposure(h, Outcome::fail(library_error_number(ZEB_ERR_IO),
                                               label() + ": could not " + where +
                                                   ": no data arrived for it"));
                return std::nullopt;
            }
        }
        image->put_rows(row, count, strip_.data());
        row += count;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // An abort or disconnect during reading set phase_ to idle; the rows read are then dropped and
    // next_row_ is not updated.
    if (phase_ != Phase::downloading)
        return std::nullopt;  // aborted meanwhile
    next_row_ = row;
    if (row < height)
        return 0ms;
    // On the last row the device lock is released and the complete image becomes image_, which
    // turns ImageReady true.
    release_lock(h);
    phase_ = Phase::idle;
    image_ = std::move(incoming_);
    incoming_.reset();
    log_line(label() + ": image ready, " + std::to_string(width) + "x" + std::to_string(height) +
             " pixels");
    return std::nullopt;
}

// Cancels the exposure and releases the lock, then marks the run failed; failure_ is then served
// by PercentCompleted and image(), and CameraState reports 5 until the next exposure or
// connection.
void Camera::fail_exposure(zeb_handle h, const Outcome& why)
{
    ZEBCancelExposure(h);
    release_lock(h);
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = Phase::failed;
    failure_ = why;
    incoming_.reset();
    log_line(label() + ": the exposure failed: " + why.message);
}

// Does nothing and succeeds when no run is under way. phase_ becomes idle before the cancel, so a
// concurrent step stops; a failed cancel is reported, but the run is already ended.
Outcome Camera::abort_exposure()
{
    return on_device([this](zeb_handle h) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ != Phase::exposing && phase_ != Phase::downloading)
                return Outcome::done();
            phase_ = Phase::idle;
            incoming_.reset();
        }
        const int error = ZEBCancelExposure(h);
        release_lock(h);
        log_line(label() + ": exposure aborted");
        return error ? failure("cancel the exposure", error) : Outcome::done();
    });
}

// Refuses when the camera cannot end an exposure early. Acts only while exposing and only once;
// during a download it succeeds without doing anything. stopped_ is what poll_exposure uses for
// the duration.
Outcome Camera::stop_exposure()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (width_ == 0)
            return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
        if (!can_stop_)
            return Outcome::fail(not_implemented,
                                 label() + " cannot end an exposure early (it can abort it)");
    }
    return on_device([this](zeb_handle h) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ != Phase::exposing || stop_requested_)
                return Outcome::done();
        }
        if (int e = ZEBEndExposure(h))
            return failure("end the exposure", e);
        std::lock_guard<std::mutex> lock(mutex_);
        stop_requested_ = true;
        stopped_ = Clock::now();
        return Outcome::done();
    });
}

// The caller must hold mutex_. Values follow CameraState: 0 idle, 4 downloading, 5 error, and the
// exposing value from poll_exposure.
int Camera::camera_state_locked() const
{
    switch (phase_) {
    case Phase::exposing:
        return waiting_state_;
    case Phase::downloading:
        return 4;
    case Phase::failed:
        return 5;
    default:
        return 0;
    }
}

Outcome Camera::camera_state()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (width_ == 0)
        return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
    return Outcome::of(camera_state_locked());
}

// While exposing: elapsed over seconds_, held between 0 and 99; 4.2 s into 10 s gives 42. Reading
// or a zero-length exposure gives 100. Downloading: rows read, 64 of 100 gives 64. Idle with an
// image gives 100.
Outcome Camera::percent_completed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (width_ == 0)
        return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
    switch (phase_) {
    case Phase::exposing: {
        if (waiting_state_ == 3 || seconds_ <= 0)
            return Outcome::of(100);
        const double done = std::chrono::duration<double>(Clock::now() - started_).count();
        return Outcome::of(std::clamp(int(100 * done / seconds_), 0, 99));
    }
    case Phase::downloading:
        return Outcome::of(
            incoming_ ? std::clamp(int(100.0 * next_row_ / incoming_->height()), 0, 99) : 0);
    case Phase::failed:
        return failure_;
    default:
        if (image_)
            return Outcome::of(100);
        return Outcome::fail(invalid_operation, "no exposure has been started");
    }
}

// Returns the image only when connected and idle; in every other case *why_not is set, and it is
// left untouched when an image is returned.
std::shared_ptr<const Image> Camera::image(Outcome* why_not)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (width_ == 0)
        *why_not = Outcome::fail(not_connected, label() + " is not connected: set Connected first");
    else if (phase_ == Phase::failed)
        *why_not = failure_;
    else if (phase_ != Phase::idle)
        *why_not =
            Outcome::fail(invalid_operation, "the image is not ready yet: wait for ImageReady");
    else if (!image_)
        *why_not = Outcome::fail(invalid_operation, "there is no image: start an exposure first");
    return phase_ == Phase::idle && width_ != 0 ? image_ : nullptr;
}

// The missing-sensor refusal applies only while connected; otherwise the request goes on to
// on_device.
Outcome Camera::temperature()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (width_ != 0 && !has_cooler_)
            return Outcome::fail(not_implemented, label() + " has no temperature sensor");
    }
    return on_device([this](zeb_handle h) {
        double degrees = 0;
        if (int e = ZEBGetTemperature(h, &degrees))
            return failure("read the temperature", e);
        answered();
        return Outcome::of(degrees);
    });
}

Outcome Camera::cooler_power()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (width_ != 0 && !has_power_)
            return Outcome::fail(not_implemented, label() + " does not tell its cooler's power");
    }
    return on_device([this](zeb_handle h) {
        double power = 0;
        if (int e = ZEBGetCoolerPower(h, &power))
            return failure("read the cooler's power", e);
        answered();
        // The reported power is held to 0 to 100.
        return Outcome::of(std::clamp(power, 0.0, 100.0));
    });
}

// Sends the set point to the camera without a range check; put_set_point checks the range first.
Outcome Camera::apply_set_point(double degrees)
{
    return on_device([this, degrees](zeb_handle h) {
        if (int e = ZEBSetTemperature(h, degrees))
            return failure("set the temperature", e);
        answered();
        return Outcome::done();
    });
}

// Merges into the device's saved JSON, so other saved keys stay. A failed save is only logged; the
// set point still applies for this run.
void Camera::save_set_point()
{
    nlohmann::json saved = settings_.device(identity().key);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (set_point_)
            saved["set_point"] = *set_point_;
    }
    settings_.set_device(identity().key, saved);
    std::string problem;
    if (!settings_.save(&problem))
        log_line("could not save the settings in " + settings_.path() + ": " + problem);
}

// With no cooler switch, "off" sends the 20-degree set point. Turning on needs a set point, and
// cooler_on_ changes only when the camera accepted the new target.
Outcome Camera::put_cooler_on(bool on)
{
    std::optional<double> target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (width_ == 0)
            return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
        if (!has_cooler_)
            return Outcome::fail(not_implemented, label() + " has no cooler");
        if (on && !set_point_)
            return Outcome::fail(invalid_operation,
                                 "there is no set point to cool to: set SetCCDTemperature first");
        target = on ? *set_point_ : cooler_off_set_point;
    }
    Outcome o = apply_set_point(*target);
    if (o.error == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        cooler_on_ = on;
        log_line(label() + (on ? ": cooling to " + std::to_string(*target) + " C"
                               : ": cooler off (holding 20 C)"));
    }
    return o;
}

// Range -55 to 45. The camera receives the value only while the cooler is on; otherwise it is
// stored and saved for the next CoolerOn. Nothing is stored if the camera refuses it.
Outcome Camera::put_set_point(double degrees)
{
    bool apply = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (width_ == 0)
            return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
        if (!has_cooler_)
            return Outcome::fail(not_implemented, label() + " has no cooler");
        if (degrees < coldest || degrees > warmest)
            return Outcome::fail(invalid_value, "the set point " + std::to_string(degrees) +
                                                    " C is outside the camera's -55 to 45 C");
        apply = cooler_on_;
    }
    if (apply) {
        Outcome o = apply_set_point(degrees);
        if (o.error)
            return o;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_point_ = degrees;
    }
    save_set_point();
    return Outcome::done();
}

// The set point goes first, so turning the cooler on uses the new value; if it fails the cooler
// state is left unchanged.
Outcome Camera::set_cooler(double set_point, bool on)
{
    Outcome o = put_set_point(set_point);
    if (o.error)
        return o;
    return put_cooler_on(on);
}

// The index is checked against modes_ before the device is used. With one mode, including the
// "Normal" fallback, success returns without touching the camera. Otherwise the mode is read back,
// and a camera that kept another mode is reported.
Outcome Camera::put_readout_mode(int32_t mode)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (width_ == 0)
            return Outcome::fail(not_connected, label() + " is not connected: set Connected first");
        if (mode < 0 || size_t(mode) >= modes_.size())
            return Outcome::fail(invalid_value, "readout mode " + std::to_string(mode) +
                                                    " is not one of the camera's 0 to " +
                                                    std::to_string(modes_.size() - 1));
    }
    return on_device([this, mode](zeb_handle h) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (phase_ == Phase::exposing || phase_ == Phase::downloading)
                return Outcome::fail(invalid_operation,
                                     "the readout mode cannot change during an exposure");
            if (modes_.size() == 1)
                return Outcome::done();
        }
        int32_t kept = -1;
        int e = ZEBSetCameraMode(h, mode);
        if (e == 0)
            e = ZEBGetCameraMode(h, &kept);
        if (e)
            return failure("set the readout mode", e);
        if (kept != mode)
            return Outcome::fail(invalid_value, label() + " kept readout mode " +
                                                    std::to_string(kept) + " instead");
        std::lock_guard<std::mutex> lock(mutex_);
        mode_ = mode;
        return Outcome::done();
    });
}

// Lists only the members that answered without error; temperature and power are asked only on
// cameras that have them, and ImageReady goes through the getter table.
nlohmann::json Camera::state_items()
{
    nlohmann::json items = nlohmann::json::array();
    auto add = [&](const char* name, const Outcome& o) {
        if (o.error == 0)
            items.push_back({{"Name", name}, {"Value", o.value}});
    };
    add("CameraState", camera_state());
    bool cooler, power;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cooler = has_cooler_;
        power = has_power_;
    }
    if (cooler)
        add("CCDTemperature", temperature());
    if (power)
        add("CoolerPower", cooler_power());
    add("ImageReady", *get("imageready", Parameters()));
    add("PercentCompleted", percent_completed());
    return items;
}

// Temperature and power are read from the camera only while connected. A temperature error other
// than not_implemented becomes the problem, replaced by the stored failure message when the last
// exposure failed.
Camera::Status Camera::status()
{
    Status s;
    s.connected = is_connected();
    if (s.connected) {
        const Outcome t = temperature();
        if (t.error == 0)
            s.temperature = t.value.get<double>();
        const Outcome p = cooler_power();
        if (p.error == 0)
            s.cooler_power = p.value.get<double>();
        if (t.error && t.error != not_implemented)
            s.problem = t.message;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    s.sensor = sensor_;
    s.width = width_;
    s.height = height_;
    s.pixel_width = pixel_width_;
    s.pixel_height = pixel_height_;
    s.max_bin = max_bin_;
    s.set_point = set_point_;
    s.has_cooler = has_cooler_;
    s.cooler_on = cooler_on_;
    s.state = camera_state_locked();
    if (phase_ == Phase::failed)
        s.problem = failure_.message;
    if (image_) {
        s.has_image = true;
        s.image_width = image_->width();
        s.image_height = image_->height();
        s.image_start = last_start_.value_or("");
        s.image_seconds = last_duration_.value_or(0);
    }
    return s;
}

// The PNG is cached per image: the same image_ returns the stored preview, and a new image builds
// one outside the lock. A failed build is logged and not cached, so the next call tries again.
std::shared_ptr<const std::vector<unsigned char>> Camera::preview_png()
{
    std::shared_ptr<const Image> image;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!image_)
            return nullptr;
        if (preview_of_ == image_)
            return preview_;
        image = image_;
    }
    int32_t width = 0, height = 0;
    const std::vector<uint16_t> small = image->preview(1024, &width, &height);
    const cli::ImageSummary summary = cli::summarize(width, height, small);
    auto png = std::make_shared<std::vector<unsigned char>>();
    std::string problem;
    if (!cli::make_png_preview(width, height, small, summary, png.get(), &problem)) {
        log_line(label() + ": no preview: " + problem);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    preview_of_ = image;
    preview_ = png;
    return png;
}

}  // namespace alpaca
