// zeb cool: a camera's temperatures and cooler, and waiting for its set point.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tools/zeb/cli.h"
#include "tools/zeb/interrupt.h"
#include "tools/zeb/progress.h"

namespace cli {
namespace {

const char help[] =
    "Usage: zeb cool DEVICE [--set C] [--wait] [--within C] [--timeout SECONDS]\n"
    "                       [--domain DOMAIN]\n"
    "\n"
    "Shows a camera's sensor temperature, its second temperature (cameras that\n"
    "report one) and the cooler's power; sets the cooler's set point; waits for\n"
    "the sensor to reach it.\n"
    "\n"
    "  --set C            regulate the sensor to C degrees Celsius\n"
    "  --wait             then wait until the sensor is within --within degrees\n"
    "                     of C (needs --set); on a terminal a line shows the\n"
    "                     temperature and power meanwhile\n"
    "  --within C         how close counts as there (default 0.5)\n"
    "  --timeout SECONDS  give up waiting after this long (default 900)\n"
    "  --domain DOMAIN    the device's domain (default parallel-camera\n"
    "                     for ccdpar0, ccdpar1 ..., else usb-camera)\n"
    "\n"
    "The cooler keeps its set point when zeb ends, also when the wait is\n"
    "interrupted with Ctrl-C or runs out of time. The camera never reports its\n"
    "set point, so zeb shows it only when --set gives it. A camera whose\n"
    "firmware takes no set point (zeb info does not list \"set point\" among its\n"
    "capabilities) is refused --set.\n"
    "\n"
    "Exit status: 0 when done (and, with --wait, the set point reached); 1 when\n"
    "the camera or the library failed, the camera takes no set point, or the set\n"
    "point was not reached in time;\n"
    "2 for a wrong command line; 130 when interrupted.\n";

// have_set_point is set by the reader whenever --set appears, so a set point of 0 is told apart
// from no --set.
struct Options {
    std::string device;
    zeb_domain domain = 0;  // none given: camera_domain_for(device)
    bool have_set_point = false;
    double set_point = 0;
    bool wait = false;
    double within = 0.5;
    double timeout = 900;
};

bool parse(const std::vector<std::string>& args, Options* o, std::string* problem)
{
    // --within uses its own lambda to refuse 0 and below. --timeout accepts 0, which makes the
    // wait decide on a single reading.
    OptionReader reader;
    reader.operand(&o->device)
        .flag("--wait", &o->wait)
        .value("--set", real_value(&o->set_point, -100, 100, "expected degrees from -100 to 100"),
               &o->have_set_point)
        .value("--within",
               [o](const std::string& value) {
                   double v = 0;
                   if (!parse_real(value, &v) || v <= 0)
                       return std::string("expected degrees above 0");
                   o->within = v;
                   return std::string();
               })
        .value("--timeout", real_value(&o->timeout, 0, HUGE_VAL, "expected seconds, at least 0"))
        .value("--domain", domain_value(&o->domain));
    if (!reader.read(args, problem))
        return false;
    // These checks come after reading so they see every option whatever its order.
    if (o->device.empty())
        *problem = "which camera?";
    else if (o->wait && !o->have_set_point)
        *problem = "--wait needs --set: the camera does not tell its set point";
    // True only when no check left a message.
    return problem->empty();
}

std::string degrees(double celsius)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f C", celsius);
    return text;
}

// A failed cooler-power reading is kept in power_error instead of failing the command; show prints
// it as not reported.
struct Reading {
    double temperature = 0, power = 0;
    int power_error = 0;
};

int read(zeb_handle camera, const Options& o, Reading* r)
{
    // Only the temperature is required; the power reading never fails the call.
    const int error = ZEBGetTemperature(camera, &r->temperature);
    if (error)
        return fail(failed,
                    "cannot read the temperature of " + o.device + ": " + describe_error(error));
    r->power_error = ZEBGetCoolerPower(camera, &r->power);
    return ok;
}

void show(zeb_handle camera, const Options& o, const Reading& r)
{
    print_row("Temperature", degrees(r.temperature));
    // Only product-10 cameras measure a second temperature; the others
    // answer the channel with 0.
    zeb_device_info info = {};
    info.size = sizeof info;
    double second = 0;
    // Any result other than ZEB_ERR_INVALID lets the product test run on what info holds; a
    // zero-initialised info has product_id 0, so nothing extra is shown.
    if (ZEBGetDeviceInfo(camera, &info) != ZEB_ERR_INVALID && info.product_id == 10 &&
        ZEBReadTemperature(camera, ZEB_TEMPERATURE_SECONDARY, &second) == 0)
        print_row("Temperature 2", degrees(second));
    if (r.power_error) {
        print_row("Cooler power", "not reported: " + describe_error(r.power_error));
    } else {
        char power[32];
        // %% prints a literal percent sign: 73.6 shows as "74 %".
        std::snprintf(power, sizeof power, "%.0f %%", r.power);
        print_row("Cooler power", power);
    }
    // The camera never reports a set point, so only one given on this command line is shown.
    if (o.have_set_point)
        print_row("Set point", degrees(o.set_point));
}

// Polls until the temperature is close enough, the time is up or Ctrl-C.
int wait_for_set_point(zeb_handle camera, const Options& o, Reading* r)
{
    using clock = std::chrono::steady_clock;
    // A steady clock, so changes to the wall clock do not move the timeout.
    const auto start = clock::now();
    Progress progress;
    // From here Ctrl-C becomes a flag that the loop polls on each round, so the loop can report
    // the temperature it reached.
    catch_interrupts();
    for (;;) {
        if (int status = read(camera, o, r))
            return status;
        // Measured after the reading, so time spent reading counts against the timeout.
        const double waited = std::chrono::duration<double>(clock::now() - start).count();
        // Success is tested before the interrupt and the timeout, so a reading at the set point
        // wins even when Ctrl-C or the limit came in the same round. With a set point of -10 and
        // within 0.5, -10.4 passes and -9.4 does not.
        if (std::fabs(r->temperature - o.set_point) <= o.within)
            return ok;
        // On every way out of this loop the set point is left as it was; nothing here resets the
        // cooler.
        if (interrupted()) {
            progress.done();
            return fail(interrupted_status, "interrupted at " + degrees(r->temperature) +
                                                "; the cooler keeps its set point");
        }
        if (waited >= o.timeout) {
            progress.done();
            char limit[32];
            std::snprintf(limit, sizeof limit, "%g s", o.timeout);
            return fail(failed, o.device + " did not reach " + degrees(o.set_point) + " within " +
                                    limit + ": it is at " + degrees(r->temperature));
        }
        char text[128];
        // Power shows "?" when it is unreadable and otherwise is rounded to a whole percent;
        // snprintf cuts the text at 128 bytes rather than overflow.
        std::snprintf(text, sizeof text, "Cooling to %s: %s now, power %s, %.0f s",
                      degrees(o.set_point).c_str(), degrees(r->temperature).c_str(),
                      r->power_error ? "?"
                                     : (std::to_string(int(std::lround(r->power))) + " %").c_str(),
                      waited);
        progress.line(text);
        // The 200 ms pause limits how long Ctrl-C or the timeout can go unnoticed after a reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

int run(const std::vector<std::string>& args)
{
    Options options;
    std::string problem;
    if (!parse(args, &options, &problem))
        return wrong_line("cool", problem);
    // 0 means no --domain was given.
    if (options.domain == 0)
        options.domain = camera_domain_for(options.device);
    // Lives until run returns, so the device stays open through show.
    const OpenDevice open(options.device, options.domain);
    if (!open.is_open())
        return fail(failed, open_failure(options.device, options.domain, open.error()));
    const zeb_handle camera = open.handle();
    if (options.have_set_point) {
        // The library answers such a set point with success and sends nothing.
        if (!takes_set_point(camera))
            return fail(failed, no_set_point(options.device));
        const int error = ZEBSetTemperature(camera, options.set_point);
        if (error)
            return fail(failed, "cannot set the temperature of " + options.device + ": " +
                                    describe_error(error));
    }
    Reading reading;
    // With --wait, the loop's last reading is shown; without it, a single reading.
    const int status = options.wait ? wait_for_set_point(camera, options, &reading)
                                    : read(camera, options, &reading);
    // After a failure or interrupt nothing is shown; the message from fail stands alone.
    if (status == ok)
        show(camera, options, reading);
    return status;
}

}  // namespace

// The name, summary, help and entry point under which the tool runs "zeb cool".
const Command cool_command = {"cool", "show and set a camera's cooler, wait for its set point",
                              help, run};

}  // namespace cli
