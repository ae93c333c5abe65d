// zeb focus FOCUSER --auto --camera CAMERA: autofocus with the focus module
// (tools/focus), the focuser and the camera in one process.
#pragma once

#include "tools/zeb/stepper_cli.h"

namespace cli {

// Whether the options ask for autofocus (--auto among them).
bool wants_auto_focus(const StepperArgs& args);
// Runs it: the focuser named by `args`, the rest from its options.
int auto_focus(const StepperArgs& args);

// The help text's part on --auto.
extern const char auto_focus_help[];

// Exit status when the search found no best focus (no stars, the least
// size at an end of the range, no V-curve).
constexpr int no_focus = 3;

}  // namespace cli
