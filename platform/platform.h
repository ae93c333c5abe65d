// The platform layer: the only code that talks to the operating system.
//
// Each service has the library's meaning, not the operating system's; there is
// one implementation per system under platform/win32 and platform/posix.
// Each service has a header of its own; this one gathers them.
#pragma once

#include "platform/debugger_output.h"
#include "platform/device_router.h"
#include "platform/devices.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/local_connection.h"
#include "platform/module.h"
#include "platform/named_mutex.h"
#include "platform/ports.h"
#include "platform/pseudo_terminal.h"
#include "platform/settings_store.h"
#include "platform/system_errors.h"
#include "platform/system_info.h"
#include "platform/threading.h"
#include "platform/timing.h"
