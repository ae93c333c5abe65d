// zeb-alpaca: libzeb's devices for Alpaca clients.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "alpaca/log.h"
#include "alpaca/options.h"
#include "alpaca/server.h"

namespace {

// Set by the signal handler and polled by main; it is atomic so the store made in the handler is
// seen by the loop.
std::atomic<bool> stop_requested{false};

extern "C" void request_stop(int) { stop_requested = true; }

}  // namespace

// Exits with 2 for a wrong command line, 0 after help or a stop, and 1 when the server cannot
// start.
int main(int argc, char** argv)
{
    alpaca::ServerOptions options;
    bool help = false;
    std::string problem;
    if (!alpaca::parse_options(std::vector<std::string>(argv + 1, argv + argc), &options, &help,
                               &problem)) {
        std::fprintf(stderr, "zeb-alpaca: %s (see zeb-alpaca --help)\n", problem.c_str());
        return 2;
    }
    if (help) {
        std::fputs(alpaca::help_text, stdout);
        return 0;
    }
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    // A client that goes away in the middle of an answer ends that answer,
    // not the server.
    std::signal(SIGPIPE, SIG_IGN);

    alpaca::Server server(options);
    if (!server.start(&problem)) {
        alpaca::log_line(problem);
        return 1;
    }
    const std::string host =
        options.listen.find(':') != std::string::npos ? "[" + options.listen + "]" : options.listen;
    // Uses server.port() rather than options.port, since port 0 picks a free port.
    const std::string url = "http://" + host + ":" + std::to_string(server.port()) + "/";
    alpaca::log_line("serving on " + url + " (setup page: " + url + "setup)");
    if (!server.loopback_only())
        alpaca::log_line("WARNING: reachable from the network on " + options.listen +
                         ". Alpaca has no authentication: anyone who can reach port " +
                         std::to_string(server.port()) + " can use the devices.");
    // Polls every 100 ms, so a stop is noticed within about that long after the signal.
    while (!stop_requested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    alpaca::log_line("stopping");
    server.stop();
    alpaca::log_line("stopped");
    return 0;
}
