// How paths name simulated devices: Windows device names compare without
// regard to the case of letters, and come after "\\.\" (or "\\?\").
#pragma once

#include <string>

namespace sim {

// Equal but for the case of letters.
bool same_name(const std::string& a, const char* b);
// The name in a device path: what follows "\\.\" or "\\?\"; the path itself
// when it has neither.
const char* device_name(const char* path);

}  // namespace sim
