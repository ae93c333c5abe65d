#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/os.h"

namespace zp::os {

// Linux has no debugger channel; the output goes to standard error only when
// ZEB_DEBUG_OUTPUT=stderr asks for it.
void debugger_output(const char* text)
{
    static const bool to_stderr = [] {
        const char* v = getenv("ZEB_DEBUG_OUTPUT");
        return v && strcmp(v, "stderr") == 0;
    }();
    if (to_stderr)
        fputs(text, stderr);
}

}  // namespace zp::os
