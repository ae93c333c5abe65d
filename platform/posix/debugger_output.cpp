#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/os.h"

namespace zp::os {

namespace {

bool to_stderr()
{
    static const bool asked = [] {
        const char* v = getenv("ZEB_DEBUG_OUTPUT");
        return v && strcmp(v, "stderr") == 0;
    }();
    return asked;
}

}  // namespace

// Linux has no debugger channel; the output goes to standard error only when
// ZEB_DEBUG_OUTPUT=stderr asks for it.
void debugger_output(const char* text)
{
    if (to_stderr())
        fputs(text, stderr);
}

bool debugger_output_wanted() { return to_stderr(); }

}  // namespace zp::os
