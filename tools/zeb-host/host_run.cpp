#include "tools/zeb-host/host_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zeb-host/frame_names.h"
#include "tools/zeb-host/hosted_plugin.h"
#include "tools/zeb/fits_writer.h"
#include "tools/zeb/progress.h"

namespace host {
namespace {

int failure(const std::string& message)
{
    std::fprintf(stderr, "zeb-host: %s\n", message.c_str());
    return 1;
}

struct Choice {
    std::string name;
    int id;
};

std::vector<Choice> choices(const ParameterChoice* list, int count)
{
    std::vector<Choice> out;
    for (int i = 0; i < count && i < PLUGIN_MAX_CHOICES; ++i)
        if (list[i].id >= 0)
            out.push_back({std::string(list[i].text, strnlen(list[i].text, 15)), list[i].id});
    return out;
}

// By position in the list ("0") or by name.
bool find_choice(const std::vector<Choice>& list, const std::string& wanted, Choice* found)
{
    int index = -1;
    if (parse_int(wanted, &index) && index >= 0 && size_t(index) < list.size()) {
        *found = list[size_t(index)];
        return true;
    }
    for (const Choice& c : list)
        if (c.name == wanted) {
            *found = c;
            return true;
        }
    return false;
}

std::vector<std::string> split_lines(const char* text)
{
    std::vector<std::string> out;
    std::string line;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += *c;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// What a host result code means, for people.
std::string plugin_error(int code)
{
    switch (code) {
    case PLUGIN_ERROR:
        return "the plug-in failed (no camera open, an empty image, or an exposure that did "
               "not stop)";
    case PLUGIN_NO_MEMORY:
        return "the plug-in had no memory for the image";
    case PLUGIN_BAD_ARGUMENT:
        return "the plug-in refused the request (a window outside the array, a choice not "
               "offered)";
    case PLUGIN_DEVICE_ERROR:
        return "the device library failed (the plug-in's debug log tells which call)";
    default:
        return "the plug-in answered " + std::to_string(code);
    }
}

const char* state_name(int state)
{
    switch (state) {
    case CAMERA_STATE_FLUSHING:
        return "flushing";
    case CAMERA_STATE_WAITING_TRIGGER:
        return "waiting for the trigger";
    case CAMERA_STATE_READING:
        return "reading the sensor";
    case CAMERA_STATE_EXPOSING:
        return "exposing";
    case CAMERA_STATE_IDLE:
        return "idle";
    default:
        return "error";
    }
}

// One run with the plug-in, a step for each stage of the host's work.  A
// step answers whether the run goes on; when it does not, status() is the
// exit status.  The object goes (DeletePlugIn) with the run.
class HostRun {
public:
    explicit HostRun(const Options& o) : o_(o) {}
    int status() const { return status_; }

    bool load_plugin();
    bool read_parameters();
    void show_settings();
    void list_devices() const;
    bool open_camera();
    bool choose_readout_mode();
    bool prepare_filter_wheel();
    bool cool();
    bool take_frame(int frame);
    void close_camera();

private:
    bool end(int status)
    {
        status_ = status;
        return false;
    }
    bool wait_for_set_point();
    bool wait_until_idle();
    bool transfer_image();
    std::vector<cli::FitsCard> header(const std::string& started, int hundredths, int ix, int iy);

    const Options& o_;
    int status_ = 0;
    // The host's record; it outlives the object, which writes it.
    PlugInParameters parameters_ = {};
    HostedPlugIn plugin_;
    std::vector<Choice> cameras_, wheels_;
    Choice camera_{};
    int array_w_ = 0, array_h_ = 0;
    int mode_ = 0;
    std::string mode_name_;  // none: the default mode
    std::string wheel_name_;
};

// The module loaded, NewPlugIn.
bool HostRun::load_plugin()
{
    std::string error;
    if (!plugin_.load(o_.plugin, &error) || !plugin_.create(&error))
        return end(failure(error));
    return true;
}

// GetParameters: the cameras and filter wheels on offer.
bool HostRun::read_parameters()
{
    int16_t out1, out2, out3;
    plugin_->GetParameters(&parameters_, &out1, &out2, &out3);
    cameras_ = choices(parameters_.cameras, parameters_.camera_count);
    wheels_ = choices(parameters_.wheels, parameters_.wheel_count);
    return true;
}

// The Advanced Features dialog, from the extension block.
void HostRun::show_settings() { plugin_.ShowAdvancedFeatures(); }

void HostRun::list_devices() const
{
    // The about text's last line has no line end of its own.
    const size_t about = std::strlen(parameters_.about);
    std::printf("%s%s", parameters_.about,
                about && parameters_.about[about - 1] != '\n' ? "\n" : "");
    std::printf("Cameras:\n");
    for (size_t i = 0; i < cameras_.size(); ++i)
        std::printf("  %zu  %s\n", i, cameras_[i].name.c_str());
    if (cameras_.empty())
        std::printf("  (none)\n");
    std::printf("Filter wheels:\n");
    for (size_t i = 0; i < wheels_.size(); ++i)
        std::printf("  %zu  %s\n", i, wheels_[i].name.c_str());
}

// OpenCamera with the camera chosen, GetCameraStats: the array's size.
bool HostRun::open_camera()
{
    if (cameras_.empty())
        return end(o_.list ? 0 : failure("no camera found"));
    camera_ = cameras_.front();
    if (!o_.camera.empty() && !find_choice(cameras_, o_.camera, &camera_))
        return end(failure("no camera \"" + o_.camera + "\" (see --list)"));

    int id = camera_.id;
    if (int r = plugin_->OpenCamera(0, &id); r != PLUGIN_OK)
        return end(failure("cannot open camera " + camera_.name + ": " + plugin_error(r)));
    int x16, y16;
    int16_t s1, s2, s3, s4, s5;
    plugin_->GetCameraStats(&array_w_, &array_h_, &x16, &y16, &s1, &s2, &s3, &s4, &s5);
    return true;
}

// The readout modes (GetReadoutModes), read only when a mode is asked for
// or listed: once they are read, StartExposure's FastReadout argument
// chooses the mode.  Listing them ends the run (CloseCamera).
bool HostRun::choose_readout_mode()
{
    if (!o_.list && o_.mode.empty())
        return true;
    static char text[4096];
    plugin_.GetReadoutModes(text, sizeof text);
    const std::vector<std::string> modes = split_lines(text);
    if (o_.list) {
        std::printf("Readout modes of %s:\n", camera_.name.c_str());
        for (size_t i = 0; i < modes.size(); ++i)
            std::printf("  %zu  %s\n", i, modes[i].c_str());
        close_camera();
        return end(0);
    }
    int index = -1;
    if (!(parse_int(o_.mode, &index) && index >= 0 && size_t(index) < modes.size())) {
        index = -1;
        for (size_t i = 0; i < modes.size(); ++i)
            if (modes[i] == o_.mode)
                index = int(i);
    }
    if (index < 0)
        return end(failure("no readout mode \"" + o_.mode + "\" (see --list)"));
    mode_ = index;
    mode_name_ = modes[size_t(index)];
    return true;
}

// OpenFilterWheel and SetFilterPosition, when a wheel is asked for.
bool HostRun::prepare_filter_wheel()
{
    if (o_.wheel.empty())
        return true;
    Choice wheel{};
    if (!find_choice(wheels_, o_.wheel, &wheel))
        return end(failure("no filter wheel \"" + o_.wheel + "\" (see --list)"));
    int wheel_id = wheel.id;
    if (int r = plugin_->OpenFilterWheel(&wheel_id); r != PLUGIN_OK)
        return end(failure("cannot open filter wheel " + wheel.name + ": " + plugin_error(r)));
    wheel_name_ = wheel.name;
    if (o_.filter >= 0) {
        std::fprintf(stderr, "Moving %s to slot %d\n", wheel.name.c_str(), o_.filter);
        if (int r = plugin_->SetFilterPosition(o_.filter); r != PLUGIN_OK)
            return end(failure("the filter wheel did not move: " + plugin_error(r)));
    }
    return true;
}

// SetTemperature, and GetTemperature until the sensor is there when asked
// to wait.
bool HostRun::cool()
{
    if (!o_.cool)
        return true;
    if (plugin_->SetTemperature(1, 0, o_.set_point) != 1)
        return end(failure("the cooler refused the set point"));
    return !o_.wait_temperature || wait_for_set_point();
}

bool HostRun::wait_for_set_point()
{
    cli::Progress cooling;
    for (int waited = 0;; waited += 1000) {
        int on = 0;
        double t = 0, t2 = 0;
        int16_t power = 0;
        if (int r = plugin_->GetTemperature(&on, &t, &t2, &power); r != PLUGIN_OK) {
            cooling.done();
            return end(failure("cannot read the temperature: " + plugin_error(r)));
        }
        char text[64];
        std::snprintf(text, sizeof text, "  cooling: %6.1f C, power %3d %%", t, int(power));
        cooling.line(text);
        if (std::fabs(t - o_.set_point) <= 1.0)
            return true;
        if (waited >= 600000) {
            cooling.done();
            return end(failure("the sensor did not reach the set point in 10 minutes"));
        }
        zp::sleep_ms(1000);
    }
}

// GetCameraState until the camera is idle, each new state said.
bool HostRun::wait_until_idle()
{
    int state = -1, last = -2;
    int16_t light = 0;
    for (;;) {
        plugin_->GetCameraState(&state, &light);
        if (state != last)
            std::fprintf(stderr, "  %s\n", state_name(state));
        last = state;
        if (state == CAMERA_STATE_IDLE)
            return true;
        if (state == CAMERA_STATE_ERROR)
            return end(failure("the camera reported an error"));
        zp::sleep_ms(50);
    }
}

// TransferImage until it says done, its percentage on a bar.
bool HostRun::transfer_image()
{
    int16_t done = 0;
    int percent = 0;
    cli::Progress reading;
    auto show = [&reading](int percent) {
        char text[16];
        std::snprintf(text, sizeof text, "%3d %%", percent);
        reading.bar("  reading", percent / 100.0, text);
    };
    show(0);
    while (!done) {
        if (int r = plugin_->TransferImage(&done, &percent); r != PLUGIN_OK) {
            reading.done();
            return end(failure("the image could not be read: " + plugin_error(r)));
        }
        show(percent);
    }
    return true;
}

// The FITS header of a frame: what the run asked for, and what the plug-in
// tells of the image (GetPixelSize, GetTemperature).
std::vector<cli::FitsCard> HostRun::header(const std::string& started, int hundredths, int ix,
                                           int iy)
{
    double pw = 0, ph = 0;
    plugin_->GetPixelSize(&pw, &ph, 1);
    std::vector<cli::FitsCard> cards = {
        {"INSTRUME", camera_.name, "camera"},
        {"DATE-OBS", started, "UTC start of the exposure"},
        {"EXPTIME", hundredths / 100.0, "[s] exposure time"},
        {"IMAGETYP", std::string(o_.dark ? "Dark Frame" : "Light Frame"), "type of image"},
        {"XBINNING", int64_t(o_.bin), "binning along x"},
        {"YBINNING", int64_t(o_.bin), "binning along y"},
        {"XPIXSZ", pw, "[um] binned pixel width"},
        {"YPIXSZ", ph, "[um] binned pixel height"},
        {"XORGSUBF", int64_t(ix), "window origin x, binned pixels"},
        {"YORGSUBF", int64_t(iy), "window origin y, binned pixels"},
        {"ROWORDER", std::string("TOP-DOWN"), "the first row is the top"},
        {"READOUTM", mode_name_.empty() ? std::string("Default") : mode_name_,
         "the plug-in's readout mode"},
    };
    int on = 0;
    double t = 0, t2 = 0;
    int16_t power = 0;
    if (plugin_->GetTemperature(&on, &t, &t2, &power) == PLUGIN_OK && t < 1e30)
        cards.push_back({"CCD-TEMP", t, "[C] sensor temperature"});
    if (o_.cool)
        cards.push_back({"SET-TEMP", o_.set_point, "[C] cooler set point"});
    if (!wheel_name_.empty() && o_.filter >= 0)
        cards.push_back({"FILTER", std::to_string(o_.filter), "filter wheel slot"});
    return cards;
}

// StartExposure, GetCameraState until idle, TransferImage until done,
// GetImageBuffer and GetImageSize; the image written as FITS.
bool HostRun::take_frame(int frame)
{
    const int x = o_.window ? o_.x : 0, y = o_.window ? o_.y : 0;
    const int w = o_.window ? o_.w : array_w_ / o_.bin, h = o_.window ? o_.h : array_h_ / o_.bin;
    const int hundredths = int(std::lround(o_.seconds * 100));
    std::fprintf(stderr, "Frame %d of %d: %s %g s, %d x %d at (%d, %d), bin %d%s%s\n", frame,
                 o_.frames, o_.dark ? "dark" : "light", hundredths / 100.0, w, h, x, y, o_.bin,
                 mode_name_.empty() ? "" : ", mode ", mode_name_.c_str());
    const std::string started = cli::fits_time(std::chrono::system_clock::now());
    if (int r = plugin_->StartExposure(hundredths, x, y, w, h, o_.bin, o_.bin, o_.dark ? 0 : 1,
                                       int16_t(mode_), 0);
        r != PLUGIN_OK)
        return end(failure("the exposure did not start: " + plugin_error(r)));
    if (!wait_until_idle() || !transfer_image())
        return false;

    const uint16_t* image = plugin_->GetImageBuffer();
    int ix = 0, iy = 0, nx = 0, ny = 0;
    plugin_->GetImageSize(&ix, &iy, &nx, &ny);
    const std::vector<cli::FitsCard> cards = header(started, hundredths, ix, iy);
    const std::string name = frame_name(o_.out, frame, o_.frames);
    if (!image)
        return end(failure("the plug-in gave no image for " + name));
    std::string error;
    if (!cli::write_fits_file(name, nx, ny, image, cards, &error))
        return end(failure("cannot write " + name + ": " + error));
    std::fprintf(stderr, "Wrote %s (%d x %d)\n", name.c_str(), nx, ny);
    return true;
}

void HostRun::close_camera() { plugin_->CloseCamera(); }

}  // namespace

// The host's order: load the module and NewPlugIn, GetParameters, OpenCamera
// and GetCameraStats, the readout modes, the filter wheel, the cooler; for
// each frame StartExposure, GetCameraState until idle, TransferImage until
// done, GetImageBuffer and GetImageSize, and its FITS file; CloseCamera;
// DeletePlugIn as the run ends.  A failure ends the run where it happens.
int run(const Options& o)
{
    HostRun host(o);
    if (!host.load_plugin() || !host.read_parameters())
        return host.status();
    if (o.settings) {
        host.show_settings();
        return 0;
    }
    if (o.list)
        host.list_devices();
    if (!host.open_camera() || !host.choose_readout_mode() || !host.prepare_filter_wheel() ||
        !host.cool())
        return host.status();
    for (int frame = 1; frame <= o.frames; ++frame)
        if (!host.take_frame(frame))
            return host.status();
    host.close_camera();
    return 0;
}

}  // namespace host
