// One camera used by two programs at once, through the simulator service,
// as two programs use one camera on a real machine: the device lock keeps
// each exchange whole, so neither program sees the other's replies, and a
// program that holds the camera across its exposures keeps the other
// waiting until its images are down.  Linux (the service).
#include <string>
#include <vector>

#include "libzeb/include/libzeb.h"
#include "platform/platform.h"
#include "sharing.h"
#include "sim/sim.h"
#include "support/fits_image.h"
#include "support/process.h"

namespace {

std::string area_of(const FrameRequest& f)
{
    return std::to_string(f.left) + "," + std::to_string(f.top) + "," + std::to_string(f.right) +
           "," + std::to_string(f.bottom);
}

// zeb expose on zebcam0: `count` images of the frame to <name>.fits (or
// <name>-NNN.fits), its output and errors beside them.
std::unique_ptr<Process> expose(const TempDir& dir, const std::string& name, const FrameRequest& f,
                                int count)
{
    std::vector<std::string> args = {
        "expose", "zebcam0",  "--time", std::to_string(f.seconds), "--bin", std::to_string(f.bin),
        "--area", area_of(f), "--out",  dir.file(name + ".fits")};
    if (count > 1)
        args.insert(args.end(), {"--count", std::to_string(count)});
    auto p =
        std::make_unique<Process>("zeb", args, dir.file(name + ".out"), dir.file(name + ".err"));
    EXPECT_TRUE(p->started());
    return p;
}

// Two runs of three images each, started together, on two areas: each run
// has the camera to itself from its first setting to its last download, so
// its frames are three in a row, the other run's before or after them.
TEST_F(Sharing, TwoProgramsOnOneCameraTakeTurns)
{
    use_the_service();
    const FrameRequest runs[2] = {{16, 8, 304, 232, 1, 2.0, false},
                                  {40, 20, 200, 120, 2, 3.0, false}};
    std::unique_ptr<Process> programs[2] = {expose(dir, "first", runs[0], 3),
                                            expose(dir, "second", runs[1], 3)};
    std::vector<int64_t> starts;
    for (int p = 0; p < 2; ++p) {
        const std::string name = p == 0 ? "first" : "second";
        SCOPED_TRACE(name);
        EXPECT_EQ(programs[p]->wait(), 0) << read_file(dir.file(name + ".err"));
        std::vector<int64_t> numbers;
        for (int i = 1; i <= 3; ++i) {
            const FitsImage image(dir.file(name + "-00" + std::to_string(i) + ".fits"));
            ASSERT_EQ(image.status, 0);
            numbers.push_back(check_frame(product10, runs[p], image.pixels, 5));
        }
        EXPECT_EQ(numbers[1], numbers[0] + 1);
        EXPECT_EQ(numbers[2], numbers[0] + 2);
        starts.push_back(numbers[0]);
    }
    EXPECT_EQ(starts[0] + starts[1], 3) << "frames 0 to 2 and 3 to 5";
}

// The second program comes while the first exposes: it waits (and says
// so) until the first image is down, then takes its own.  Had it
// reprogrammed the camera meanwhile, the first image would not be frame 0.
TEST_F(Sharing, ASecondExposureWaitsForTheFirst)
{
    use_the_service();
    const FrameRequest first = {16, 8, 304, 232, 1, 300.0, false};
    const FrameRequest second = {40, 20, 200, 120, 2, 1.0, false};
    auto a = expose(dir, "first", first, 1);
    // The first exposure runs (three real seconds at this clock).
    for (int waited = 0; sim::quantity("zebcam0.exposures").value_or(0) < 1; waited += 5) {
        ASSERT_LT(waited, 30000) << read_file(dir.file("first.err"));
        zp::sleep_ms(5);
    }
    auto b = expose(dir, "second", second, 1);
    EXPECT_EQ(a->wait(), 0) << read_file(dir.file("first.err"));
    EXPECT_EQ(b->wait(), 0) << read_file(dir.file("second.err"));
    EXPECT_EQ(check_frame(product10, first, FitsImage(dir.file("first.fits")).pixels, 2), 0);
    EXPECT_EQ(check_frame(product10, second, FitsImage(dir.file("second.fits")).pixels, 2), 1);
    EXPECT_NE(read_file(dir.file("second.err"))
                  .find("zeb: zebcam0 is in use by another process; waiting for it"),
              std::string::npos);
    EXPECT_EQ(sim::quantity("zebcam0.exposures"), 2.0);
}

// Two programs, and this one, ask the camera for the names of its readout
// modes as fast as they can, without holding the camera: each exchange is
// whole, so every program gets the name it asked for, every time.
TEST_F(Sharing, ExchangesOfTwoProgramsNeverMix)
{
    use_the_service();
    const char* const modes[] = {"Normal", "Fast Readout", "Low Noise"};
    std::vector<std::unique_ptr<Process>> users;
    for (int m : {0, 2})
        users.push_back(std::make_unique<Process>(
            "camera_user",
            std::vector<std::string>{"service:" + description_file(), "zebcam0", "mode-names",
                                     std::to_string(m), modes[m], "400"},
            dir.file("user" + std::to_string(m) + ".out"),
            dir.file("user" + std::to_string(m) + ".err")));
    zeb_handle h = -1;
    ASSERT_EQ(ZEBOpen(&h, "zebcam0", ZEB_IFACE_USB | ZEB_TYPE_CAMERA), 0);
    int wrong = 0;
    for (int round = 0; round < 400; ++round) {
        char name[64] = {};
        ASSERT_EQ(ZEBGetCameraModeString(h, 1, name, sizeof name), 0);
        wrong += std::string(name) != modes[1];
    }
    EXPECT_EQ(wrong, 0);
    for (int m : {0, 2})
        EXPECT_EQ(users[m == 0 ? 0 : 1]->wait(), 0)
            << read_file(dir.file("user" + std::to_string(m) + ".err"));
}

}  // namespace
