// A library session with simulated parallel ports, run over one of the two
// routes the library reaches a port by: the parallel-port driver (the
// Windows NT family) or the port's registers (elsewhere).  The route
// follows the platform code ZEBLibAttach found; each test here takes both,
// on every system, by setting that code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"
#include "support/library_session.h"

enum class Route { driver, registers };

class ParportSession : public LibrarySession, public ::testing::WithParamInterface<Route> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool driver_route() const { return GetParam() == Route::driver; }
    // Simulates the description and opens its camera on ccdpar0.
    zeb_handle open_camera(const std::string& description);
    // The request words written since the log was last cleared, as the
    // transport logs them ("Write: 02 [81 00]"), in order.
    std::vector<uint16_t> written_words() const;

private:
    int32_t platform_ = 0;
};

// "driver", "registers": names for the instantiated tests.
std::string route_name(const ::testing::TestParamInfo<Route>& info);

#define ZEB_ON_BOTH_ROUTES(suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(Routes, suite, ::testing::Values(Route::driver, Route::registers), \
                             route_name)

// A description with one parallel-port camera on ccdpar0, the manual
// clock, and what `camera` and `extra` add ("\"faults\": [...]").
std::string parallel_camera(const std::string& camera = "", const std::string& extra = "");
