// The platform layer: text for a debugger.
#pragma once

namespace zp {

// Windows: OutputDebugStringA.  Linux: nothing, unless ZEB_DEBUG_OUTPUT=stderr.
// An installed hook additionally receives every text (tests capture with it).
void debugger_output(const char* text);
using debugger_hook = void (*)(const char* text, void* context);
void set_debugger_hook(debugger_hook hook, void* context);

}  // namespace zp
