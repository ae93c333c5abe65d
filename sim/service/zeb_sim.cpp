// zeb-sim: the simulator service.  The library starts it when ZEB_SIM asks
// for "service:<description>" and nobody serves that description yet;
// started by hand it serves the same way and says where.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/service/service_client.h"
#include "sim/service/service_server.h"

namespace {

const char usage[] =
    "Usage: zeb-sim [--linger SECONDS] DESCRIPTION\n"
    "\n"
    "Serves the simulated devices of DESCRIPTION (\"default\", or a JSON file as the\n"
    "simulator's documentation describes it) to every process whose ZEB_SIM is\n"
    "service:DESCRIPTION, as hardware serves every program on a machine: one clock,\n"
    "one set of devices, and the device lock between the programs. The library\n"
    "starts it by itself when a process asks for those devices and nobody serves\n"
    "them yet; started by hand it says \"zeb-sim: serving\" and serves the same way.\n"
    "\n"
    "  --linger SECONDS   end once no process has been connected for this long\n"
    "                     (default: the description's service.linger, else 10)\n"
    "  --endpoint NAME    where to listen (the library names it when it starts\n"
    "                     the service)\n"
    "\n"
    "Linux only. Exit status: 0 when it ended; 1 when it could not listen; 2 when\n"
    "another zeb-sim serves DESCRIPTION already; 3 for a wrong command line.\n";

// Cleared by --endpoint, which the library passes when it starts the service. When cleared,
// nothing is printed by ready() or for a failed serve().
bool g_by_hand = true;

void ready(const std::string& load_error)
{
    if (!g_by_hand)
        return;
    if (!load_error.empty())
        std::printf("zeb-sim: %s (serving no devices)\n", load_error.c_str());
    std::printf("zeb-sim: serving\n");
    // Flushed so that a reader of a piped stdout sees the line as soon as the service listens.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    sim::ServiceOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // An option given as the last argument has no value, so it falls through to the usage
        // error with status 3.
        if ((a == "--linger" || a == "--endpoint") && i + 1 < argc) {
            const char* value = argv[++i];
            if (a == "--endpoint") {
                options.endpoint = value;
                g_by_hand = false;
                continue;
            }
            char* end = nullptr;
            options.linger_seconds = std::strtod(value, &end);
            // Rejects text strtod could not read, trailing characters ("5s" stops at s), negative
            // values, and NaN, which fails the >= 0 test.
            if (end == value || *end || !(*options.linger_seconds >= 0)) {
                std::fprintf(stderr, "zeb-sim: --linger takes seconds, not %s\n", value);
                return 3;
            }
        } else if (options.description.empty() && !a.empty() && a[0] != '-') {
            options.description = a;
        } else {
            std::fputs(usage, stderr);
            return 3;
        }
    }
    if (options.description.empty()) {
        std::fputs(usage, stderr);
        return 3;
    }
    std::string described = options.description, error;
    // service_endpoint rewrites described into what the service reads, a file by its full path. An
    // --endpoint given on the command line wins over the endpoint computed here.
    const std::string endpoint = sim::service_endpoint(&described, &error);
    if (options.endpoint.empty())
        options.endpoint = endpoint;
    // With no endpoint given and none computable, the error from service_endpoint is printed, even
    // when the service was not started by hand.
    if (options.endpoint.empty()) {
        std::fprintf(stderr, "zeb-sim: %s\n", error.c_str());
        return 1;
    }
    // The resolved description is used only when resolution succeeded. With an explicit endpoint
    // and a failed resolution, the description stays as typed.
    if (!endpoint.empty())
        options.description = described;
    const sim::ServiceEnd end = sim::serve(options, ready);
    if (g_by_hand && end == sim::service_already_runs)
        std::fprintf(stderr, "zeb-sim: %s is served already\n", options.description.c_str());
    else if (g_by_hand && end == sim::service_failed)
        std::fprintf(stderr, "zeb-sim: cannot listen at %s\n", options.endpoint.c_str());
    // The ServiceEnd values are the exit statuses 0, 1 and 2 that the usage text lists.
    return end;
}
