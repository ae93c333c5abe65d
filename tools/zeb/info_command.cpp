#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/zeb/cli.h"

namespace cli {
namespace {

const char help[] =
    "Usage: zeb info DEVICE [--domain DOMAIN]\n"
    "\n"
    "Opens DEVICE and shows what it tells about itself: model, serial number,\n"
    "firmware and hardware revisions and, for cameras, the sensor's array and\n"
    "visible areas, the pixel size, the capabilities and the camera modes.\n"
    "\n"
    "DEVICE is a name from zeb list (zebcam0), a USB serial number (ZC10-0001)\n"
    "or a device path.  DOMAIN defaults to usb-camera.\n"
    "\n";

std::string read_from(const std::string& path, std::uintmax_t offset)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(offset));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uintmax_t size_of(const std::string& path)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// The capabilities the library reported while opening the camera.
std::string capabilities_from(const std::string& log)
{
    static const struct {
        const char* line;
        const char* name;
    } known[] = {{"SUPPORTS_VIDEO", "video"},
                 {"SUPPORTS_TDI", "TDI"},
                 {"SUPPORTS_BGFLUSH", "background flush"},
                 {"SUPPORTS_END_EXPOSURE", "end exposure"},
                 {"SUPPORTS_SOFTWARE_TRIGGER", "software trigger"}};
    std::string names;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        for (const auto& k : known) {
            if (line.size() >= std::string(k.line).size() + 3 &&
                line.compare(line.size() - std::string(k.line).size() - 3, std::string::npos,
                             std::string("   ") + k.line) == 0)
                names += (names.empty() ? "" : ", ") + std::string(k.name);
        }
    }
    return names.empty() ? "none" : names;
}

struct OpenResult {
    int error;
    zeb_handle handle;
    std::string log;  // what the library logged while opening
};

// Opens the device with the library's log captured.
OpenResult open_logged(const std::string& device, zeb_domain domain)
{
    std::string path = log_file;
    const bool own = path.empty();
    if (own) {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = (std::filesystem::temp_directory_path() / ("zeb-info-" + std::to_string(stamp) + ".log"))
                   .string();
        ZEBSetDebugLevel(path.c_str(), ZEB_LOG_ALL);
    }
    const std::uintmax_t before = size_of(path);
    OpenResult r{0, -1, {}};
    r.error = ZEBOpen(&r.handle, device.c_str(), domain);
    r.log = read_from(path, before);
    if (own) {
        ZEBSetDebugLevel(nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return r;
}

void row(const char* label, const std::string& value)
{
    std::printf("%-14s%s\n", label, value.c_str());
}

std::string hex(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", unsigned(value));
    return text;
}

std::string area(int32_t a[4])
{
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d)-(%d, %d)  %d x %d pixels", a[0], a[1], a[2], a[3],
                  a[2] - a[0], a[3] - a[1]);
    return text;
}

void camera_details(zeb_handle h, const std::string& open_log)
{
    int32_t a[4] = {}, v[4] = {};
    if (ZEBGetArrayArea(h, &a[0], &a[1], &a[2], &a[3]) == 0)
        row("Array", area(a));
    if (ZEBGetVisibleArea(h, &v[0], &v[1], &v[2], &v[3]) == 0)
        row("Visible", area(v));
    double pw = 0, ph = 0;
    if (ZEBGetPixelSize(h, &pw, &ph) == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%g x %g microns", pw, ph);
        row("Pixel size", text);
    }
    row("Capabilities", capabilities_from(open_log));
    std::string modes;
    char name[64];
    for (int32_t mode = 0; mode < 64; ++mode) {
        int rc = ZEBGetCameraModeString(h, mode, name, sizeof name);
        if (rc != 0) {
            if (mode == 0)
                modes = "not reported: " + describe_error(rc);
            break;
        }
        modes += (modes.empty() ? "" : ", ") + std::to_string(mode) + ": " + name;
    }
    row("Camera modes", modes);
}

int run(const std::vector<std::string>& args)
{
    std::string device;
    zeb_domain domain = ZEB_IFACE_USB | ZEB_TYPE_CAMERA;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--domain" && i + 1 < args.size()) {
            if (!parse_domain(args[++i], &domain))
                return fail(usage, "not a domain: " + args[i] + "\n" + domain_help);
        } else if (device.empty() && args[i].rfind("--", 0) != 0) {
            device = args[i];
        } else {
            return fail(usage, "unexpected argument " + args[i] + " (see zeb info --help)");
        }
    }
    if (device.empty())
        return fail(usage, "which device? (see zeb info --help)");

    OpenResult opened = open_logged(device, domain);
    if (opened.error)
        return fail(failed, "cannot open " + device + " in domain " + domain_name(domain) + ": " +
                                describe_error(opened.error));
    const zeb_handle h = opened.handle;
    char text[256];
    row("Device", device + " (domain " + domain_name(domain) + ")");
    row("Model", ZEBGetModel(h, text, sizeof text) == 0 ? text : "?");
    row("Serial", ZEBGetSerialString(h, text, sizeof text) == 0 && text[0] ? text : "none");
    int32_t revision = 0;
    if (ZEBGetFWRevision(h, &revision) == 0)
        row("Firmware", hex(revision));
    if (ZEBGetHWRevision(h, &revision) == 0)
        row("Hardware", hex(revision));
    if ((domain & ZEB_TYPE_MASK) == ZEB_TYPE_CAMERA)
        camera_details(h, opened.log);
    ZEBClose(h);
    return ok;
}

}  // namespace

const Command info_command = {"info", "show what a device tells about itself", help, run};

}  // namespace cli
