// One run of zeb-host: the plug-in driven as the imaging host drives it.
#pragma once

#include "tools/zeb-host/host_options.h"

namespace host {

// Runs the plug-in through what `o` asks for; the exit status (0 done, 1 a
// failure, said on standard error).
int run(const Options& o);

}  // namespace host
