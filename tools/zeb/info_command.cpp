/*
 * Runs zeb info: opens one device and prints what the library reports about it, row by row. It
 * tries the domain given or, without one, each domain its name suggests until one opens. Once the
 * arguments are accepted, only a failure to open ends the command with an error; a read that fails
 * leaves its row out or prints a placeholder. Cameras get a further block with array and visible
 * areas, pixel size, capabilities and modes.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/zeb/cli.h"

namespace cli {
namespace {

const char help[] =
    "Usage: zeb info DEVICE [--domain DOMAIN]\n"
    "\n"
    "Opens DEVICE and shows what the library knows about it: the path opened,\n"
    "model, serial numbers, product id, firmware and hardware revisions and, for\n"
    "cameras, the sensor's name, array and visible areas, the pixel size, the\n"
    "capabilities and the camera modes.\n"
    "\n"
    "DEVICE is a name from zeb list (zebcam0, ccdpar0, zebfil0, \\\\?\\COM1), a\n"
    "USB serial number (ZC10-0001) or a device path.  Without --domain the\n"
    "device is looked for where its name says: usb-camera for zebcam0 and the\n"
    "other camera names, parallel-camera for ccdpar0, usb-wheel for zebfil0,\n"
    "usb-focuser for zebfoc0, serial-wheel then serial-focuser for a serial port\n"
    "(COM1, \\\\?\\COM1, ttyUSB0, /dev/...), and usb-camera, usb-wheel then\n"
    "usb-focuser for a serial number.\n"
    "\n";

// The capabilities in words, in the order the library names them.
std::string capability_names(uint32_t capabilities)
{
    // A set bit that is not in this table is not printed.
    static const struct {
        uint32_t bit;
        const char* name;
    } known[] = {{SUPPORTS_VIDEO, "video"},
                 {SUPPORTS_TDI, "TDI"},
                 {SUPPORTS_BGFLUSH, "background flush"},
                 {ZEB_EXT_SUPPORTS_END_EXPOSURE, "end exposure"},
                 {ZEB_EXT_SUPPORTS_SOFTWARE_TRIGGER, "software trigger"},
                 {ZEB_EXT_SUPPORTS_SET_POINT, "set point"}};
    std::string names;
    for (const auto& k : known)
        if (capabilities & k.bit)
            names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names.empty() ? "none" : names;
}

std::string hex(int32_t value)
{
    char text[16];
    // %04x pads to at least four hex digits, and a negative value prints as its 32-bit unsigned
    // form, e.g. -1 as 0xffffffff, which still fits the buffer.
    std::snprintf(text, sizeof text, "0x%04x", unsigned(value));
    return text;
}

// a holds two corners, x then y. The size is the difference of the corners, so (0, 0)-(1024, 768)
// reads 1024 x 768 pixels.
std::string area(int32_t a[4])
{
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d)-(%d, %d)  %d x %d pixels", a[0], a[1], a[2], a[3],
                  a[2] - a[0], a[3] - a[1]);
    return text;
}

// Areas and pixel size are skipped when unread, but capabilities and modes always get a row saying
// why they are missing.
void camera_details(zeb_handle h)
{
    int32_t a[4] = {}, v[4] = {};
    if (ZEBGetArrayArea(h, &a[0], &a[1], &a[2], &a[3]) == 0)
        print_row("Array", area(a));
    if (ZEBGetVisibleArea(h, &v[0], &v[1], &v[2], &v[3]) == 0)
        print_row("Visible", area(v));
    double pw = 0, ph = 0;
    if (ZEBGetPixelSize(h, &pw, &ph) == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%g x %g microns", pw, ph);
        print_row("Pixel size", text);
    }
    uint32_t capabilities = 0;
    int rc = ZEBGetCapabilities(h, &capabilities);
    print_row("Capabilities",
              rc == 0 ? capability_names(capabilities) : "not reported: " + describe_error(rc));
    std::string modes;
    char name[64];
    // Modes are numbered from 0; the first number without a name (-22)
    // ends the list.
    for (int32_t mode = 0; mode < 64; ++mode) {
        rc = ZEBGetCameraModeString(h, mode, name, sizeof name);
        // A refusal at mode 0 leaves no modes, so it reports the error instead. A later refusal
        // other than ZEB_ERR_INVALID is appended after the names already found, and at most 64
        // modes are asked for.
        if (rc != 0) {
            if (mode == 0)
                modes = "not reported: " + describe_error(rc);
            else if (rc != ZEB_ERR_INVALID)
                modes += ", then " + describe_error(rc);
            break;
        }
        modes += (modes.empty() ? "" : ", ") + std::to_string(mode) + ": " + name;
    }
    print_row("Camera modes", modes);
}

int run(const std::vector<std::string>& args)
{
    std::string device;
    zeb_domain domain = 0;
    bool domain_given = false;
    OptionReader reader;
    reader.operand(&device).value("--domain", domain_value(&domain), &domain_given);
    std::string problem;
    if (reader.read(args, &problem) && device.empty())
        problem = "which device?";
    if (!problem.empty())
        return wrong_line("info", problem);
    // Without a domain, where the name says; the first that opens.
    const std::vector<zeb_domain> domains =
        domain_given ? std::vector<zeb_domain>{domain} : likely_domains(device);
    std::unique_ptr<OpenDevice> open;
    int first_error = 0;
    // Each attempt replaces and destroys the previous OpenDevice. The first nonzero error is kept
    // for the message, which names domains.front().
    for (zeb_domain d : domains) {
        open = std::make_unique<OpenDevice>(device, d);
        // Kept in step with the attempt, so after the loop domain is the one that opened.
        domain = d;
        if (open->is_open())
            break;
        first_error = first_error ? first_error : open->error();
    }
    if (!open->is_open())
        return fail(failed, open_failure(device, domains.front(), first_error));
    const zeb_handle h = open->handle();
    // Only the type bits decide whether the camera rows are printed.
    const bool camera = (domain & ZEB_TYPE_MASK) == ZEB_TYPE_CAMERA;
    char text[256];
    print_row("Device", device_text(device, domain));
    zeb_device_info info = {};
    info.size = sizeof info;
    // A path too long for the record comes cut, with everything else.
    const int info_result = ZEBGetDeviceInfo(h, &info);
    // ZEB_ERR_TOO_LONG still counts as a filled record, so product id and serial number are shown
    // too.
    const bool have_info = info_result == 0 || info_result == ZEB_ERR_TOO_LONG;
    if (have_info)
        print_row("Opened", info.path);
    // Kept as a string so that it can be compared with the sensor name below.
    std::string model = ZEBGetModel(h, text, sizeof text) == 0 ? text : "?";
    print_row("Model", model);
    // Product-2 cameras report their own name twice.
    if (camera && ZEBGetSensorName(h, text, sizeof text) == 0 && text[0] && model != text)
        print_row("Sensor", text);
    // An empty serial string prints as "none", as a failed read does.
    print_row("Serial", ZEBGetSerialString(h, text, sizeof text) == 0 && text[0] ? text : "none");
    if (have_info) {
        print_row("Product id", std::to_string(info.product_id));
        print_row("Serial number", std::to_string(info.serial_number));
    }
    int32_t revision = 0;
    // revision is reused, and each read prints only on success.
    if (ZEBGetFWRevision(h, &revision) == 0)
        print_row("Firmware", hex(revision));
    if (ZEBGetHWRevision(h, &revision) == 0)
        print_row("Hardware", hex(revision));
    if (camera)
        camera_details(h);
    return ok;
}

}  // namespace

// The only entry point; the command name, summary, help and run are given in that order.
const Command info_command = {"info", "show what a device tells about itself", help, run};

}  // namespace cli
