// A driver that records the commands it receives, installed straight into
// the device table.  For tests of the exported layer itself, before any
// transport is involved.
#pragma once

#include <cstdint>
#include <vector>

#include "libzeb/core/device_table.h"

// One argument as the driver saw it.  Setting calls point at a copy of
// their value that lives only during the call, so what a pointer points to is
// read at once.
struct FakeArg {
    intptr_t raw;          // the value, or the pointer itself
    int32_t int_target;    // *(int32_t*)raw for integer pointers
    double double_target;  // *(double*)raw for floating-point pointers
};

struct FakeCommand {
    zeb_handle handle;
    int code;
    int count;
    std::vector<FakeArg> args;  // in call order
};

struct FakeDriver {
    static std::vector<FakeCommand> calls;
    static int result;  // what zeb_command returns
    static int closes;

    // Takes the lowest free slot (devalloc), fills in the driver members and
    // opens the handle to calls.
    static zeb_handle install();
    static void reset();
};
