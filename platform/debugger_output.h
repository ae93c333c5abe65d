// The platform layer: text for a debugger.
#pragma once

namespace zp {

// Windows: OutputDebugStringA.  Linux: nothing, unless ZEB_DEBUG_OUTPUT=stderr.
// An installed hook additionally receives every text (tests capture with it).
void debugger_output(const char* text);
// Whether debugger_output() takes a text anywhere: always on Windows (a
// debugger or a viewer may listen at any time); on Linux only with
// ZEB_DEBUG_OUTPUT=stderr or a hook installed.  A caller with nothing else
// to do with a text need not make it when nobody takes it.
bool debugger_output_wanted();
using debugger_hook = void (*)(const char* text, void* context);
void set_debugger_hook(debugger_hook hook, void* context);

}  // namespace zp
