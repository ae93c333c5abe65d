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
    "usage: zeb-sim [--linger SECONDS] [--endpoint NAME] DESCRIPTION\n"
    "Serves the simulated devices of DESCRIPTION (\"default\", or a JSON file) to every\n"
    "process whose ZEB_SIM is service:DESCRIPTION, until none has been connected for\n"
    "SECONDS (default: the description's service.linger, else 10).\n";

bool g_by_hand = true;

void ready(const std::string& load_error)
{
    if (!g_by_hand)
        return;
    if (!load_error.empty())
        std::printf("zeb-sim: %s (serving no devices)\n", load_error.c_str());
    std::printf("zeb-sim: serving\n");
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
        if ((a == "--linger" || a == "--endpoint") && i + 1 < argc) {
            const char* value = argv[++i];
            if (a == "--endpoint") {
                options.endpoint = value;
                g_by_hand = false;
                continue;
            }
            char* end = nullptr;
            options.linger_seconds = std::strtod(value, &end);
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
    const std::string endpoint = sim::service_endpoint(&described, &error);
    if (options.endpoint.empty())
        options.endpoint = endpoint;
    if (options.endpoint.empty()) {
        std::fprintf(stderr, "zeb-sim: %s\n", error.c_str());
        return 1;
    }
    if (!endpoint.empty())
        options.description = described;
    const sim::ServiceEnd end = sim::serve(options, ready);
    if (g_by_hand && end == sim::service_already_runs)
        std::fprintf(stderr, "zeb-sim: %s is served already\n", options.description.c_str());
    else if (g_by_hand && end == sim::service_failed)
        std::fprintf(stderr, "zeb-sim: cannot listen at %s\n", options.endpoint.c_str());
    return end;
}
