/*
 * Holds the usage text and turns the arguments into ServerOptions. Arguments are read left to
 * right: an option given twice keeps its last value, and an option not given leaves its field as
 * ServerOptions had it. --help or -h ends parsing at once with true, so the arguments after it,
 * even wrong ones, are never looked at. The four value options take the next argument, whatever it
 * is.
 */
#include "alpaca/options.h"

#include "alpaca/parameters.h"

namespace alpaca {

// The exit status listed at the end matches what main returns.
const char help_text[] =
    "Usage: zeb-alpaca [OPTIONS]\n"
    "\n"
    "Serves the cameras, filter wheels and focusers that libzeb finds to ASCOM\n"
    "Alpaca clients: the device API (Camera, FilterWheel, Focuser), the\n"
    "management API, discovery, and setup pages for a browser at /setup.\n"
    "\n"
    "  --listen ADDRESS     the address to listen on. Default 127.0.0.1: only\n"
    "                       programs on this machine reach the server. An address\n"
    "                       of a network interface, or 0.0.0.0 for all of them,\n"
    "                       serves the network. Alpaca has no authentication:\n"
    "                       anyone who can reach the port can use the devices, so\n"
    "                       serve a network only where everyone on it may.\n"
    "  --port N             the TCP port (default 11111; 0 picks a free one, which\n"
    "                       the log tells)\n"
    "  --discovery-port N   the UDP port where clients look for Alpaca servers\n"
    "                       (default 32227, shared with other servers; 0: none)\n"
    "  --settings FILE      where the settings are kept (default\n"
    "                       ~/.config/corvane-instrumentation/zeb-alpaca.json, or\n"
    "                       under $XDG_CONFIG_HOME)\n"
    "  --verbose            log every request, not only those that change something\n"
    "  --help               this text\n"
    "\n"
    "Devices are numbered from 0 for each type in the order libzeb lists them (USB,\n"
    "serial ports, parallel ports); the server's setup page changes which device a\n"
    "number serves, and the numbers are kept. Each device's unique id comes from\n"
    "its serial number, or the port it is on, so clients find it again.\n"
    "\n"
    "ZEB_SIM=default serves the simulated devices instead of the real ones.\n"
    "\n"
    "The log (standard error) says where the server listens:\n"
    "  zeb-alpaca: serving on http://127.0.0.1:11111/ (setup page: .../setup)\n"
    "It runs until interrupted (Ctrl-C, SIGTERM), then disconnects the devices,\n"
    "cancelling an exposure under way.\n"
    "\n"
    "Exit status: 0 when stopped; 1 when the port cannot be had; 2 for a wrong\n"
    "command line.\n";

// "--port --verbose" takes "--verbose" as the port and fails. "--port +80" is taken as 80, since
// parse_integer accepts a leading '+', while "--port 0x50" and "--port 70000" are refused.
// --settings takes any value, even an empty one, but --listen refuses an empty one.
bool parse_options(const std::vector<std::string>& args, ServerOptions* o, bool* help,
                   std::string* problem)
{
    *help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            *help = true;
            return true;
        }
        if (a == "--verbose") {
            o->verbose = true;
            continue;
        }
        const bool takes_value =
            a == "--listen" || a == "--port" || a == "--discovery-port" || a == "--settings";
        if (!takes_value) {
            *problem = "unexpected argument " + a;
            return false;
        }
        // A value option given as the last argument has nothing to take.
        if (i + 1 >= args.size()) {
            *problem = a + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        if (a == "--listen") {
            if (value.empty()) {
                *problem = "--listen needs an address";
                return false;
            }
            o->listen = value;
        } else if (a == "--settings") {
            o->settings_path = value;
        } else {
            // One check covers both port options, so each accepts 0, which the help text gives as
            // a free port or as no discovery.
            const auto n = parse_integer(value);
            if (!n || *n < 0 || *n > 65535) {
                *problem = a + " " + value + ": expected a port from 0 to 65535";
                return false;
            }
            (a == "--port" ? o->port : o->discovery_port) = int(*n);
        }
    }
    return true;
}

}  // namespace alpaca
