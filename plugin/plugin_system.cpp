/*
 * Holds the services in use: the system's own until SetPlugInSystem puts a test's record in their
 * place.
 */
#include "plugin/plugin_system.h"

#include "platform/platform.h"

namespace {

const PlugInSystem real_system = {zp::tick_count, zp::clock_ms, zp::os_platform_id, zp::sleep_ms};
const PlugInSystem* current = &real_system;

}  // namespace

const PlugInSystem& System() { return *current; }

void SetPlugInSystem(const PlugInSystem* system) { current = system ? system : &real_system; }
