// zeb-host: takes images through the camera plug-in exactly as the imaging
// host does.  It loads the plug-in module at run time, finds its entry points
// by their exported names, and calls the object's operations in the host's
// order: construct, GetParameters, OpenCamera, GetCameraStats, (the readout
// modes), StartExposure, GetCameraState until idle, TransferImage until done,
// GetImageBuffer and GetImageSize, CloseCamera, DeletePlugIn.  Each image is
// written as a FITS file.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin/host_interface.h"
#include "tools/zeb-host/fits_file.h"
#include "tools/zeb/fits_writer.h"
#include "tools/zeb/numbers.h"
#include "tools/zeb/progress.h"

namespace {

#if defined(_WIN32) && !defined(_WIN64)
#define HOST_THISCALL __attribute__((thiscall))
const char kNewPlugIn[] = "?NewPlugIn@@YAPAVCTarvexCCDPlugIn@@XZ";
const char kDeletePlugIn[] = "?DeletePlugIn@@YAXPAVCTarvexCCDPlugIn@@@Z";
#else
#define HOST_THISCALL
const char kNewPlugIn[] = "_Z9NewPlugInv";
const char kDeletePlugIn[] = "_Z12DeletePlugInP16CTarvexCCDPlugIn";
#endif
#ifndef ZEB_HOST_PLUGIN
#define ZEB_HOST_PLUGIN "libccdplugzeb.so"
#endif

const char kHelp[] = R"help(usage: zeb-host [options]

Takes images through the CCDPlugZEB camera plug-in as the imaging host does,
and writes each one as a FITS file.  With no choice given it takes the first
camera:  zeb-host --time 0.5 --out light.fits

  --camera N|NAME     the camera: its number in --list, or its name
  --wheel N|NAME      the filter wheel (needed for --filter)
  --filter SLOT       move the wheel to this slot before exposing
  --time SECONDS      exposure time (hundredths of a second; default 1)
  --window X,Y,W,H    image window in binned pixels (default: the whole array)
  --bin N             binning, the same along both axes (default 1)
  --dark              dark frames (shutter closed) instead of light frames
  --mode N|NAME       readout mode, by number or name from --list; the
                      "(RBI Flood)" modes flood and clear the sensor first
  --cool DEGREES      cooler set point
  --wait-temperature  wait (up to 10 minutes) until the sensor is within 1
                      degree of the set point
  --frames N          number of images (default 1)
  --out PATTERN       output file name (default image.fits); a %d in it
                      (or %03d) becomes the frame number, otherwise frames
                      after the first get "-N" before the extension; %% is
                      a plain %.  A file appears whole: it is written under
                      a temporary name and renamed (over a symbolic link's
                      target, not the link); a FIFO or a character device
                      (/dev/null) is written through, never replaced
  --list              print the cameras, filter wheels and readout modes the
                      plug-in offers, and exit
  --settings          open the plug-in's Advanced Features dialog and exit
  --plugin PATH       the plug-in module (default: ZEB_PLUGIN, else the one
                      this program was built with)
  --help              this text

Progress goes to standard error; the bars that redraw themselves only when it
is a terminal.  Exit status: 0 done, 1 a failure, 2 a wrong command line.  Set
ZEB_SIM=default to use the simulated devices.
)help";

struct Options {
    std::string camera, wheel, mode, out = "image.fits", plugin;
    int filter = -1, bin = 1, frames = 1;
    double seconds = 1.0;
    bool dark = false, list = false, settings = false, window = false;
    int x = 0, y = 0, w = 0, h = 0;
    bool cool = false, wait_temperature = false;
    double set_point = 0;
};

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "zeb-host: %s (see --help)\n", message.c_str());
    return 2;
}

int failure(const std::string& message)
{
    std::fprintf(stderr, "zeb-host: %s\n", message.c_str());
    return 1;
}

// Every whole number zeb-host takes lies within a million either way.
bool parse_int(const std::string& text, int* value)
{
    long long v = 0;
    if (!cli::parse_whole(text, &v) || v < -1000000 || v > 1000000)
        return false;
    *value = int(v);
    return true;
}

// 0 parsed, 1 help, 2 error (reported).
int parse(int argc, char** argv, Options* o)
{
    const char* env = std::getenv("ZEB_PLUGIN");
    o->plugin = env && *env ? env : ZEB_HOST_PLUGIN;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= argc)
                return false;
            *v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h")
            return 1;
        else if (a == "--dark")
            o->dark = true;
        else if (a == "--list")
            o->list = true;
        else if (a == "--settings")
            o->settings = true;
        else if (a == "--wait-temperature")
            o->wait_temperature = true;
        else if (a == "--camera" && value(&o->camera)) {
        } else if (a == "--wheel" && value(&o->wheel)) {
        } else if (a == "--mode" && value(&o->mode)) {
        } else if (a == "--out" && value(&o->out)) {
        } else if (a == "--plugin" && value(&o->plugin)) {
        } else if (a == "--filter" && value(&v)) {
            if (!parse_int(v, &o->filter) || o->filter < 0)
                return usage_error("--filter takes a slot number"), 2;
        } else if (a == "--bin" && value(&v)) {
            if (!parse_int(v, &o->bin) || o->bin < 1)
                return usage_error("--bin takes a number of at least 1"), 2;
        } else if (a == "--frames" && value(&v)) {
            if (!parse_int(v, &o->frames) || o->frames < 1)
                return usage_error("--frames takes a number of at least 1"), 2;
        } else if (a == "--time" && value(&v)) {
            if (!cli::parse_real(v, &o->seconds) || o->seconds < 0 || o->seconds > 20000000)
                return usage_error("--time takes seconds"), 2;
        } else if (a == "--cool" && value(&v)) {
            if (!cli::parse_real(v, &o->set_point))
                return usage_error("--cool takes degrees"), 2;
            o->cool = true;
        } else if (a == "--window" && value(&v)) {
            int n = 0;
            if (std::sscanf(v.c_str(), "%d,%d,%d,%d%n", &o->x, &o->y, &o->w, &o->h, &n) != 4 ||
                size_t(n) != v.size() || o->x < 0 || o->y < 0 || o->w < 1 || o->h < 1)
                return usage_error("--window takes X,Y,W,H"), 2;
            o->window = true;
        } else {
            return usage_error("unknown option or missing value: " + a), 2;
        }
    }
    if (o->wait_temperature && !o->cool)
        return usage_error("--wait-temperature needs --cool"), 2;
    if (o->filter >= 0 && o->wheel.empty())
        return usage_error("--filter needs --wheel"), 2;
    return 0;
}

// The object and its table, as the host holds them.
class HostedPlugIn {
public:
    bool Load(const std::string& path, std::string* error)
    {
        char reason[512] = {};
        if (!module_.load(path.c_str(), reason, sizeof reason)) {
            *error = "cannot load " + path + ": " + reason;
            return false;
        }
        new_ = reinterpret_cast<CTarvexCCDPlugIn* (*)()>(module_.symbol(kNewPlugIn));
        delete_ = reinterpret_cast<void (*)(CTarvexCCDPlugIn*)>(module_.symbol(kDeletePlugIn));
        if (!new_ || !delete_) {
            *error = path + " exports no camera plug-in";
            return false;
        }
        object_ = new_();
        if (!object_)
            *error = "the plug-in made no object";
        return object_ != nullptr;
    }
    ~HostedPlugIn()
    {
        if (object_)
            delete_(object_);
    }
    CTarvexCCDPlugIn* operator->() const { return object_; }

    // Slots of the extension block, called by index as the host does.
    void GetReadoutModes(char* buffer, int size)
    {
        using Slot = void(HOST_THISCALL*)(CTarvexCCDPlugIn*, char*, int);
        reinterpret_cast<Slot>(Table()[44])(object_, buffer, size);
    }
    void ShowAdvancedFeatures()
    {
        using Slot = void(HOST_THISCALL*)(CTarvexCCDPlugIn*, void*, intptr_t, const void*);
        reinterpret_cast<Slot>(Table()[27])(object_, nullptr, 0, nullptr);
    }

private:
    void** Table() const { return *reinterpret_cast<void***>(object_); }

    zp::Module module_;
    CTarvexCCDPlugIn* (*new_)() = nullptr;
    void (*delete_)(CTarvexCCDPlugIn*) = nullptr;
    CTarvexCCDPlugIn* object_ = nullptr;
};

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

// The printf conversions in an --out pattern: a %d (with a width, zero-
// padded or not) counts, %% is a plain %, anything else is -1 (it would
// read arguments that are not there).
int pattern_conversions(const std::string& pattern)
{
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            i = j;
            continue;
        }
        while (j < pattern.size() && std::isdigit((unsigned char)pattern[j]))
            ++j;
        if (j >= pattern.size() || pattern[j] != 'd')
            return -1;
        ++conversions;
        i = j;
    }
    return conversions;
}

// The file of frame `frame` (from 1): the pattern's %d filled in, or
// without one, "-N" before the extension from the second frame on.
std::string frame_name(const std::string& pattern, int frame, int frames)
{
    char name[4096];
    std::snprintf(name, sizeof name, pattern.c_str(), frame);  // checked by pattern_conversions
    if (pattern_conversions(pattern) == 1 || frames == 1 || frame == 1)
        return name;
    const std::string base = name;  // its %% written as %
    const size_t dot = base.rfind('.');
    const size_t slash = base.find_last_of("/\\");
    const size_t at =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? base.size() : dot;
    return base.substr(0, at) + "-" + std::to_string(frame) + base.substr(at);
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

int run(const Options& o)
{
    HostedPlugIn plugin;
    std::string error;
    if (!plugin.Load(o.plugin, &error))
        return failure(error);

    static PlugInParameters parameters;
    int16_t out1, out2, out3;
    plugin->GetParameters(&parameters, &out1, &out2, &out3);
    const std::vector<Choice> cameras = choices(parameters.cameras, parameters.camera_count);
    const std::vector<Choice> wheels = choices(parameters.wheels, parameters.wheel_count);

    if (o.settings) {
        plugin.ShowAdvancedFeatures();
        return 0;
    }
    if (o.list) {
        // The about text's last line has no line end of its own.
        const size_t about = std::strlen(parameters.about);
        std::printf("%s%s", parameters.about,
                    about && parameters.about[about - 1] != '\n' ? "\n" : "");
        std::printf("Cameras:\n");
        for (size_t i = 0; i < cameras.size(); ++i)
            std::printf("  %zu  %s\n", i, cameras[i].name.c_str());
        if (cameras.empty())
            std::printf("  (none)\n");
        std::printf("Filter wheels:\n");
        for (size_t i = 0; i < wheels.size(); ++i)
            std::printf("  %zu  %s\n", i, wheels[i].name.c_str());
    }

    if (cameras.empty())
        return o.list ? 0 : failure("no camera found");
    Choice camera = cameras.front();
    if (!o.camera.empty() && !find_choice(cameras, o.camera, &camera))
        return failure("no camera \"" + o.camera + "\" (see --list)");

    int id = camera.id;
    if (int r = plugin->OpenCamera(0, &id); r != PLUGIN_OK)
        return failure("cannot open camera " + camera.name + ": " + plugin_error(r));
    int array_w = 0, array_h = 0, x16, y16;
    int16_t s1, s2, s3, s4, s5;
    plugin->GetCameraStats(&array_w, &array_h, &x16, &y16, &s1, &s2, &s3, &s4, &s5);

    // The mode list, read only when a mode is asked for (or listed): once
    // it is read, the FastReadout argument chooses the mode.
    int mode = 0;
    std::string mode_name;
    if (o.list || !o.mode.empty()) {
        static char text[4096];
        plugin.GetReadoutModes(text, sizeof text);
        const std::vector<std::string> modes = split_lines(text);
        if (o.list) {
            std::printf("Readout modes of %s:\n", camera.name.c_str());
            for (size_t i = 0; i < modes.size(); ++i)
                std::printf("  %zu  %s\n", i, modes[i].c_str());
            plugin->CloseCamera();
            return 0;
        }
        int index = -1;
        if (!(parse_int(o.mode, &index) && index >= 0 && size_t(index) < modes.size())) {
            index = -1;
            for (size_t i = 0; i < modes.size(); ++i)
                if (modes[i] == o.mode)
                    index = int(i);
        }
        if (index < 0)
            return failure("no readout mode \"" + o.mode + "\" (see --list)");
        mode = index;
        mode_name = modes[size_t(index)];
    }

    std::string wheel_name;
    if (!o.wheel.empty()) {
        Choice wheel{};
        if (!find_choice(wheels, o.wheel, &wheel))
            return failure("no filter wheel \"" + o.wheel + "\" (see --list)");
        int wheel_id = wheel.id;
        if (int r = plugin->OpenFilterWheel(&wheel_id); r != PLUGIN_OK)
            return failure("cannot open filter wheel " + wheel.name + ": " + plugin_error(r));
        wheel_name = wheel.name;
        if (o.filter >= 0) {
            std::fprintf(stderr, "Moving %s to slot %d\n", wheel.name.c_str(), o.filter);
            if (int r = plugin->SetFilterPosition(o.filter); r != PLUGIN_OK)
                return failure("the filter wheel did not move: " + plugin_error(r));
        }
    }

    if (o.cool) {
        if (plugin->SetTemperature(1, 0, o.set_point) != 1)
            return failure("the cooler refused the set point");
        if (o.wait_temperature) {
            cli::Progress cooling;
            for (int waited = 0;; waited += 1000) {
                int on = 0;
                double t = 0, t2 = 0;
                int16_t power = 0;
                if (int r = plugin->GetTemperature(&on, &t, &t2, &power); r != PLUGIN_OK) {
                    cooling.done();
                    return failure("cannot read the temperature: " + plugin_error(r));
                }
                char text[64];
                std::snprintf(text, sizeof text, "  cooling: %6.1f C, power %3d %%", t, int(power));
                cooling.line(text);
                if (std::fabs(t - o.set_point) <= 1.0)
                    break;
                if (waited >= 600000) {
                    cooling.done();
                    return failure("the sensor did not reach the set point in 10 minutes");
                }
                zp::sleep_ms(1000);
            }
        }
    }

    const int x = o.window ? o.x : 0, y = o.window ? o.y : 0;
    const int w = o.window ? o.w : array_w / o.bin, h = o.window ? o.h : array_h / o.bin;
    const int hundredths = int(std::lround(o.seconds * 100));
    for (int frame = 1; frame <= o.frames; ++frame) {
        std::fprintf(stderr, "Frame %d of %d: %s %g s, %d x %d at (%d, %d), bin %d%s%s\n", frame,
                     o.frames, o.dark ? "dark" : "light", hundredths / 100.0, w, h, x, y, o.bin,
                     mode_name.empty() ? "" : ", mode ", mode_name.c_str());
        const std::string started = cli::fits_time(std::chrono::system_clock::now());
        if (int r = plugin->StartExposure(hundredths, x, y, w, h, o.bin, o.bin, o.dark ? 0 : 1,
                                          int16_t(mode), 0);
            r != PLUGIN_OK)
            return failure("the exposure did not start: " + plugin_error(r));
        int state = -1, last = -2;
        int16_t light = 0;
        for (;;) {
            plugin->GetCameraState(&state, &light);
            if (state != last)
                std::fprintf(stderr, "  %s\n", state_name(state));
            last = state;
            if (state == CAMERA_STATE_IDLE)
                break;
            if (state == CAMERA_STATE_ERROR)
                return failure("the camera reported an error");
            zp::sleep_ms(50);
        }
        int16_t done = 0;
        int percent = 0;
        {
            cli::Progress reading;
            auto show = [&reading](int percent) {
                char text[16];
                std::snprintf(text, sizeof text, "%3d %%", percent);
                reading.bar("  reading", percent / 100.0, text);
            };
            show(0);
            while (!done) {
                if (int r = plugin->TransferImage(&done, &percent); r != PLUGIN_OK) {
                    reading.done();
                    return failure("the image could not be read: " + plugin_error(r));
                }
                show(percent);
            }
        }

        const uint16_t* image = plugin->GetImageBuffer();
        int ix = 0, iy = 0, nx = 0, ny = 0;
        plugin->GetImageSize(&ix, &iy, &nx, &ny);
        double pw = 0, ph = 0;
        plugin->GetPixelSize(&pw, &ph, 1);
        std::vector<FitsCard> cards = {
            {"INSTRUME", camera.name, "camera"},
            {"DATE-OBS", started, "UTC start of the exposure"},
            {"EXPTIME", hundredths / 100.0, "[s] exposure time"},
            {"IMAGETYP", std::string(o.dark ? "Dark Frame" : "Light Frame"), "type of image"},
            {"XBINNING", int64_t(o.bin), "binning along x"},
            {"YBINNING", int64_t(o.bin), "binning along y"},
            {"XPIXSZ", pw, "[um] binned pixel width"},
            {"YPIXSZ", ph, "[um] binned pixel height"},
            {"XORGSUBF", int64_t(ix), "window origin x, binned pixels"},
            {"YORGSUBF", int64_t(iy), "window origin y, binned pixels"},
            {"ROWORDER", std::string("TOP-DOWN"), "the first row is the top"},
            {"READOUTM", mode_name.empty() ? std::string("Default") : mode_name,
             "the plug-in's readout mode"},
        };
        int on = 0;
        double t = 0, t2 = 0;
        int16_t power = 0;
        if (plugin->GetTemperature(&on, &t, &t2, &power) == PLUGIN_OK && t < 1e30)
            cards.push_back({"CCD-TEMP", t, "[C] sensor temperature"});
        if (o.cool)
            cards.push_back({"SET-TEMP", o.set_point, "[C] cooler set point"});
        if (!wheel_name.empty() && o.filter >= 0)
            cards.push_back({"FILTER", std::to_string(o.filter), "filter wheel slot"});
        const std::string name = frame_name(o.out, frame, o.frames);
        if (!image)
            return failure("the plug-in gave no image for " + name);
        if (!write_fits(name, nx, ny, image, cards, &error))
            return failure("cannot write " + name + ": " + error);
        std::fprintf(stderr, "Wrote %s (%d x %d)\n", name.c_str(), nx, ny);
    }
    plugin->CloseCamera();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    switch (parse(argc, argv, &o)) {
    case 1:
        std::printf("%s", kHelp);
        return 0;
    case 2:
        return 2;
    default:
        break;
    }
    const int conversions = pattern_conversions(o.out);
    if (conversions < 0 || conversions > 1)
        return usage_error("--out may hold one %d and nothing else of printf's");
    return run(o);
}
