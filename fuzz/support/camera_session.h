// A camera opened on the scripted devices and driven by the script's calls
// until the script ends, holding the device's lock (calls.h), then closed:
// what the camera targets share.
#pragma once

#include <libzeb.h>

#include "fuzz/support/conversation.h"

namespace fuzz {

void drive_camera(Script& script, const char* name, zeb_domain domain);

}  // namespace fuzz
