// zeb-host's command line: what a run is asked to do.
#pragma once

#include <string>

namespace host {

struct Options {
    std::string camera, wheel, mode, out = "image.fits", plugin;
    int filter = -1, bin = 1, frames = 1;
    double seconds = 1.0;
    bool dark = false, list = false, settings = false, window = false;
    int x = 0, y = 0, w = 0, h = 0;
    bool cool = false, wait_temperature = false;
    double set_point = 0;
};

extern const char help_text[];

// What parse() found: options to run with, a request for help, or a wrong
// command line (already reported).
enum class Parsed { run, help, wrong };
Parsed parse(int argc, char** argv, Options* o);

// "zeb-host: <message> (see --help)" on standard error; returns 2.
int usage_error(const std::string& message);

// A whole number of the command line; every one zeb-host takes lies within
// a million either way.
bool parse_int(const std::string& text, int* value);

}  // namespace host
