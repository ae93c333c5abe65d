/*
 * Reads zeb-host's command line into Options. parse walks argv once: flags set booleans, value
 * options take the next argument, and numbers are range-checked as they are read. The first wrong
 * argument is reported through usage_error and returns Parsed::wrong, while --help returns at
 * once. The rules that tie options together are checked only after every argument, so option order
 * does not matter. The plug-in path starts from ZEB_PLUGIN or the built-in default, and a later
 * --plugin replaces it.
 */
#include "tools/zeb-host/host_options.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "tools/zeb/numbers.h"

#ifndef ZEB_HOST_PLUGIN
// A build can set its own default module by defining ZEB_HOST_PLUGIN.
#define ZEB_HOST_PLUGIN "libccdplugzeb.so"
#endif

namespace host {

const char help_text[] = R"help(usage: zeb-host [options]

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

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "zeb-host: %s (see --help)\n", message.c_str());
    return 2;
}

bool parse_int(const std::string& text, int* value)
{
    long long v = 0;
    // The range check comes before narrowing to int, so the cast cannot overflow.
    if (!cli::parse_whole(text, &v) || v < -1000000 || v > 1000000)
        return false;
    *value = int(v);
    return true;
}

Parsed parse(int argc, char** argv, Options* o)
{
    // An empty ZEB_PLUGIN counts as unset.
    const char* env = std::getenv("ZEB_PLUGIN");
    o->plugin = env && *env ? env : ZEB_HOST_PLUGIN;
    // Reports the message and yields wrong, so each error is a single return.
    auto wrong = [](const std::string& message) {
        usage_error(message);
        return Parsed::wrong;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it; at the end of argv it is false, so the
        // option falls through to the unknown-option error naming it.
        auto value = [&](std::string* v) {
            if (i + 1 >= argc)
                return false;
            *v = argv[++i];
            return true;
        };
        std::string v;
        // Returns before later arguments are read, so nothing after --help is checked.
        if (a == "--help" || a == "-h")
            return Parsed::help;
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
            // Slot 0 is valid; the default -1 means no move, which the --wheel check after the
            // loop relies on.
            if (!parse_int(v, &o->filter) || o->filter < 0)
                return wrong("--filter takes a slot number");
        } else if (a == "--bin" && value(&v)) {
            if (!parse_int(v, &o->bin) || o->bin < 1)
                return wrong("--bin takes a number of at least 1");
        } else if (a == "--frames" && value(&v)) {
            if (!parse_int(v, &o->frames) || o->frames < 1)
                return wrong("--frames takes a number of at least 1");
        } else if (a == "--time" && value(&v)) {
            // Up to 20,000,000 s keeps the hundredths rounded from it within an int.
            if (!cli::parse_real(v, &o->seconds) || o->seconds < 0 || o->seconds > 20000000)
                return wrong("--time takes seconds");
        } else if (a == "--cool" && value(&v)) {
            // Any real number is taken, negative set points included.
            if (!cli::parse_real(v, &o->set_point))
                return wrong("--cool takes degrees");
            o->cool = true;
        } else if (a == "--window" && value(&v)) {
            long long n[4] = {};
            // Each value is checked against INT_MAX before its int cast; the origin must be at
            // least 0, and the width and height at least 1.
            if (!cli::parse_whole_list(v, 4, n) || n[0] < 0 || n[1] < 0 || n[2] < 1 || n[3] < 1 ||
                n[0] > INT_MAX || n[1] > INT_MAX || n[2] > INT_MAX || n[3] > INT_MAX)
                return wrong("--window takes X,Y,W,H");
            o->x = int(n[0]);
            o->y = int(n[1]);
            o->w = int(n[2]);
            o->h = int(n[3]);
            o->window = true;
        } else {
            return wrong("unknown option or missing value: " + a);
        }
    }
    if (o->wait_temperature && !o->cool)
        return wrong("--wait-temperature needs --cool");
    if (o->filter >= 0 && o->wheel.empty())
        return wrong("--filter needs --wheel");
    return Parsed::run;
}

}  // namespace host
