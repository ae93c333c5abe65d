// zeb focus FOCUSER --auto --camera CAMERA: autofocus with the focus module
// (tools/focus), the focuser and the camera in one process.
#pragma once

#include <string>
#include <vector>

#include "tools/zeb/stepper_cli.h"

namespace cli {

// Whether the command line of zeb focus asks for autofocus (--auto among
// its arguments).
bool wants_auto_focus(const std::vector<std::string>& args);
// Runs it: the focuser, the camera and the rest from the command line.
int auto_focus(const std::vector<std::string>& args);

// The help text's part on --auto.
extern const char auto_focus_help[];

// Exit status when the search found no best focus (no stars, the least
// size at an end of the range, no V-curve).
constexpr int no_focus = 3;

}  // namespace cli
