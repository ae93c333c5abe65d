/*
 * Fixture steps for a library session. SetUp attaches and records the allocation count. TearDown
 * closes any slot still open before detaching. simulate swaps the simulated device set.
 */
#include "support/library_session.h"

#include "libzeb/base/memory.h"
#include "libzeb/core/device_table.h"
#include "libzeb/include/libzeb.h"
#include "sim/sim.h"

void LibrarySession::SetUp()
{
    ZEBLibAttach();
    note_allocations();
}

void LibrarySession::TearDown()
{
    for (zeb_handle h = 0; h < ZEB_MAX_DEVICES; ++h)
        if (zeb_devices[h])
            ZEBClose(h);
    EXPECT_EQ(sim::open_handles(), 0) << "a device file was left open";
    ZEBLibDetach();
    devices_.reset();
}

void LibrarySession::simulate(const std::string& description)
{
    // The old simulation is ended before the new one is configured, so the two never overlap.
    devices_.reset();
    devices_ = std::make_unique<SimulatedDevices>(description);
}

void LibrarySession::note_allocations() { allocations_ = zeb_mem_get_stats().count; }

void LibrarySession::expect_nothing_left() const
{
    EXPECT_EQ(zeb_mem_get_stats().count, allocations_) << "blocks left allocated";
    EXPECT_EQ(sim::open_handles(), 0) << "device files left open";
    for (zeb_handle h = 0; h < ZEB_MAX_DEVICES; ++h)
        EXPECT_EQ(zeb_devices[h], nullptr) << "slot " << h;
}
