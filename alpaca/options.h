// zeb-alpaca's command line.
#pragma once

#include <string>
#include <vector>

#include "alpaca/server.h"

namespace alpaca {

extern const char help_text[];

// The options, or false with *problem set (a usage error).  *help is set
// for --help.
bool parse_options(const std::vector<std::string>& args, ServerOptions* options, bool* help,
                   std::string* problem);

}  // namespace alpaca
