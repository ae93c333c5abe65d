/*
 * Gives each parallel-port test one route by overriding the library's platform code for the test's
 * length, then restoring it. It opens a simulated camera on ccdpar0, reads the words the transport
 * logged back into numbers, and builds the JSON description the simulation takes.
 */
#include "parport/parport_session.h"

#include <cstdio>

#include "libzeb/core/library.h"
#include "libzeb/include/libzeb.h"

void ParportSession::SetUp()
{
    LibrarySession::SetUp();
    // The code ZEBLibAttach found is saved first so TearDown can put it back; 2 sends calls by the
    // driver route, 0 by the registers.
    platform_ = zeb_os_platform;
    zeb_os_platform = driver_route() ? 2 : 0;
}

void ParportSession::TearDown()
{
    LibrarySession::TearDown();
    // Restored only after the base teardown, so the library's own teardown still runs on the
    // test's route.
    zeb_os_platform = platform_;
}

zeb_handle ParportSession::open_camera(const std::string& description)
{
    simulate(description);
    zeb_handle h = -1;
    EXPECT_EQ(ZEBOpen(&h, "ccdpar0", ZEB_IFACE_PARALLEL | ZEB_TYPE_CAMERA), 0);
    // Cleared after the open, so written_words sees only what the test's own calls write.
    log.clear();
    return h;
}

std::vector<uint16_t> ParportSession::written_words() const
{
    std::vector<uint16_t> words;
    for (const std::string& m : log.messages("INFO")) {
        unsigned count = 0, high = 0, low = 0;
        // Only two-byte writes become words: "Write: 02 [81 00]" gives count 2, high 0x81 and low
        // 0x00, so 0x8100; lines of any other shape or count are skipped.
        if (std::sscanf(m.c_str(), "Write: %x [%x %x]", &count, &high, &low) == 3 && count == 2)
            words.push_back(uint16_t(high << 8 | low));
    }
    return words;
}

std::string route_name(const ::testing::TestParamInfo<Route>& info)
{
    return info.param == Route::driver ? "driver" : "registers";
}

std::string parallel_camera(const std::string& camera, const std::string& extra)
{
    // The test pattern, whose every pixel a test can compute, unless the
    // test describes a sky of its own.
    const std::string sky =
        camera.find("\"sky\"") == std::string::npos
            ? std::string(R"("sky": {"pattern": "test"})") + (camera.empty() ? "" : ", ")
            : "";
    // With both arguments empty this yields a camera object holding only the test sky; a non-empty
    // camera gets the sky and a comma before it.
    return R"({"time_scale": 0, "parallel": [{"name": "ccdpar0", "model": "camera", "camera": {)" +
           sky + camera + "}" + (extra.empty() ? "" : ", " + extra) + "}]}";
}
