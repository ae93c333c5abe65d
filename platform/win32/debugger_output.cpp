/*
 * Passes text to the system debugger stream; output is always wanted.
 */
#include <windows.h>

#include "platform/os.h"

namespace zp::os {

void debugger_output(const char* text) { OutputDebugStringA(text); }

bool debugger_output_wanted() { return true; }

}  // namespace zp::os
