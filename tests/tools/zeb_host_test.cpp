// zeb-host run as a user runs it, on the simulated devices; the FITS files it
// writes are read back with cfitsio.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/fits_image.h"
#include "support/process.h"
#include "support/simulation_for_programs.h"
#include "support/temp_dir.h"

namespace {

class ZebHost : public ::testing::Test {
protected:
    // Each zeb-host run gets ZEB_USER_CONFIG_DIR pointing at a config directory inside this test's
    // temp dir.
    void SetUp() override { set_environment("ZEB_USER_CONFIG_DIR", dir.file("config")); }
    // The variable is set to an empty value, not removed and not restored to what it held before.
    void TearDown() override { set_environment("ZEB_USER_CONFIG_DIR", ""); }
    MachineSettings settings;
    SimulationForPrograms simulation;
    TempDir dir;
};

TEST_F(ZebHost, TakesTheFirstCameraAndWritesAFitsImage)
{
    const std::string out = dir.file("light.fits");
    // No --camera is given, so the first camera offered, zebpro0, is used. --window 10,10,64,45
    // gives a 64 x 45 image with XORGSUBF 10, so its last two numbers are width and height, unlike
    // zeb expose's X0,Y0,X1,Y1 area.
    RunResult r =
        run_program("zeb-host", {"--time", "0.05", "--window", "10,10,64,45", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard error is no terminal here, so any '\r' fails the test.
    EXPECT_EQ(r.err.find('\r'), std::string::npos)
        << "a bar that redraws itself, on a standard error that is no terminal:\n"
        << r.err;
    EXPECT_NE(r.err.find("Wrote " + out + " (64 x 45)"), std::string::npos) << r.err;

    // Status 0 means the file was read back as a FITS image.
    FitsImage fits(out);
    ASSERT_EQ(fits.status, 0);
    EXPECT_EQ(fits.width, 64);
    EXPECT_EQ(fits.height, 45);
    EXPECT_EQ(fits.text("INSTRUME"), "zebpro0") << "the first camera offered";
    EXPECT_EQ(fits.text("IMAGETYP"), "Light Frame");
    EXPECT_DOUBLE_EQ(fits.number("EXPTIME"), 0.05);
    EXPECT_EQ(fits.number("XORGSUBF"), 10);
    EXPECT_EQ(fits.text("READOUTM"), "Default");
    // The start as zeb expose and INDI write it: UTC to the millisecond.
    EXPECT_TRUE(std::regex_match(fits.text("DATE-OBS"),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})")))
        << fits.text("DATE-OBS");
    // Catches an image of all zeros. An unsigned long holds the sum: 64 x 45 = 2880 pixels of at
    // most 65535 each is 188,740,800.
    unsigned long sum = 0;
    for (unsigned short v : fits.pixels)
        sum += v;
    EXPECT_GT(sum, 0u) << "an empty image";
}

TEST_F(ZebHost, AnRbiFloodModeThroughAFilterInFrames)
{
    // The built-in camera with time running a hundred times faster.
    simulation.describe(R"({"time_scale": 0.01, "usb": [{"name": "zebcam0", "product_id": 10,
        "release": "0x0220", "serial": "ZC10-0001", "camera": {"hwrev": "0x0201",
        "array": [300, 200], "visible": [10, 4, 256, 180], "pixel": [6.8, 6.8],
        "readout": {"seconds": 0.5}, "modes": ["Normal", "Fast Readout"]}}]})");
    // %02d numbers the frames from 1 with two digits: flat-01.fits and flat-02.fits.
    const std::string pattern = dir.file("flat-%02d.fits");
    // With --bin 2 the visible 256 x 180 becomes 128 x 90, and the 6.8 micron pixel is recorded as
    // 13.6 in XPIXSZ.
    RunResult r = run_program("zeb-host", {"--camera", "zebcam0", "--mode", "Normal (RBI Flood)",
                                           "--time", "0.2", "--bin", "2", "--frames", "2", "--cool",
                                           "-10", "--out", pattern});
    ASSERT_EQ(r.status, 0) << r.err;
    // The word "flushing" on standard error is the only sign checked for the preflood.
    EXPECT_NE(r.err.find("flushing"), std::string::npos) << "the preflood was not seen";
    for (const char* name : {"flat-01.fits", "flat-02.fits"}) {
        FitsImage fits(dir.file(name));
        ASSERT_EQ(fits.status, 0) << name;
        EXPECT_EQ(fits.width, 128);
        EXPECT_EQ(fits.height, 90);
        EXPECT_EQ(fits.text("READOUTM"), "Normal (RBI Flood)");
        EXPECT_EQ(fits.number("XBINNING"), 2);
        EXPECT_NEAR(fits.number("XPIXSZ"), 13.6, 1e-4);
        // SET-TEMP records the --cool value given on the command line.
        EXPECT_EQ(fits.number("SET-TEMP"), -10);
    }
}

TEST_F(ZebHost, EveryFrameGetsAFileOfItsOwn)
{
    simulation.describe(R"({"time_scale": 0.01, "usb": [{"name": "zebcam0", "product_id": 10,
        "release": "0x0220", "camera": {"array": [40, 30], "visible": [0, 0, 32, 24]}}]})");
    // Each pattern is paired with the two file names a two-frame run must give.
    struct Case {
        const char* pattern;
        std::vector<std::string> files;
    } cases[] = {
        {"w%3d.fits", {"w  1.fits", "w  2.fits"}},  // a width without a zero
        {"p%%.fits", {"p%.fits", "p%-2.fits"}},     // %% is a %, not a frame number
        {"q%%d-%d.fits", {"q%d-1.fits", "q%d-2.fits"}},
    };
    // "p%%.fits" holds no %d: the first frame keeps the name and the second gets "-2" before the
    // extension. In "q%%d-%d" only the second %d is the frame number.
    for (const Case& c : cases) {
        RunResult r = run_program(
            "zeb-host", {"--time", "0.01", "--frames", "2", "--out", dir.file(c.pattern)});
        ASSERT_EQ(r.status, 0) << c.pattern << ": " << r.err;
        for (const std::string& name : c.files)
            EXPECT_EQ(FitsImage(dir.file(name)).status, 0) << c.pattern << " -> " << name;
    }
}

// A symbolic link as the output name: its target gets the image, the link
// stays.
TEST_F(ZebHost, TheOutputNameLeadsWhereItPoints)
{
    // A relative target, so it resolves against the link's own directory and lands in the temp
    // dir.
    std::filesystem::create_symlink("target.fits", dir.file("link.fits"));
    RunResult r = run_program(
        "zeb-host", {"--time", "0.01", "--window", "0,0,32,24", "--out", dir.file("link.fits")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The link is still a link; the image went into target.fits, as its width shows.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.fits")));
    EXPECT_EQ(FitsImage(dir.file("target.fits")).width, 32);
}

// Failures say which file, and what the plug-in's result code means.
TEST_F(ZebHost, FailuresSayWhatAndWhere)
{
    // The camera's third reply fails: the plug-in cannot open it.
    const std::string failing_camera =
        R"({"time_scale": 0.01, "usb": [{"name": "zebcam0", "product_id": 10,
        "release": "0x0220", "camera": {"array": [40, 30], "visible": [0, 0, 32, 24]},
        "faults": [{"on": "bulk_in", "after": 3, "fail": true, "count": 0}]}]})";
    // A file in a directory that does not exist, so opening it for writing fails.
    const std::string nowhere = dir.file("no/such/dir/x.fits");
    struct Case {
        std::string devices;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"default",
         {"--time", "0.01", "--window", "0,0,8,8", "--out", nowhere},
         "zeb-host: cannot write " + nowhere + ": No such file or directory\n"},
        {failing_camera,
         {"--time", "0.01"},
         "zeb-host: cannot open camera zebcam0: the device library failed (the plug-in's debug "
         "log tells which call)\n"},
    };
    // describe gets "default" for the first case and the failing camera's text for the second.
    for (const Case& c : cases) {
        simulation.describe(c.devices);
        RunResult r = run_program("zeb-host", c.args);
        EXPECT_EQ(r.status, 1);
        // Only the last line of standard error is compared, so earlier progress lines do not
        // matter. The search starts at size() - 2 to skip the final newline: for "a\nb\n",
        // rfind('\n', 2) finds 1, leaving "b\n".
        const size_t last_line = r.err.rfind('\n', r.err.size() - 2);
        EXPECT_EQ(r.err.substr(last_line == std::string::npos ? 0 : last_line + 1), c.err) << r.err;
    }
}

TEST_F(ZebHost, ListShowsTheHostsChoices)
{
    // The list is printed together with a chosen camera.
    RunResult r = run_program("zeb-host", {"--list", "--camera", "zebcam0"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Cameras are numbered from 0 in the order offered: zebpro0, zebpro1, zebcam0.
    EXPECT_NE(r.out.find("Cameras:\n  0  zebpro0\n  1  zebpro1\n  2  zebcam0\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Filter wheels:\n"), std::string::npos);
    // COM1 to COM8 follow the two USB wheels.
    EXPECT_NE(r.out.find("  0  zebfil0\n  1  zebfil1\n  2  COM1\n"), std::string::npos) << r.out;
    // After the two USB wheels at 0 and 1, COM1 to COM8 take 2 to 9, so COM8 is index 9.
    EXPECT_NE(r.out.find("  9  COM8\n"), std::string::npos) << r.out;
    // The about text must end with its own newline before the "Cameras:" heading.
    EXPECT_NE(r.out.find("1.99\nCameras:\n"), std::string::npos) << "the about text ends its line";
    // The flood mode is listed as choice 1.
    EXPECT_NE(r.out.find("  1  Normal (RBI Flood)\n"), std::string::npos) << r.out;
}

TEST_F(ZebHost, HelpAndWrongCommandLines)
{
    // The help must mention every option the program takes.
    RunResult help = run_program("zeb-host", {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--camera", "--wheel", "--filter", "--time", "--window", "--bin", "--dark", "--mode",
          "--cool", "--wait-temperature", "--frames", "--out", "--list", "--settings", "--plugin"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    // Status 2 is for a malformed or incomplete command line. Status 1 is for a well-formed name
    // that matches no camera or mode.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--bogus"}, 2},
        {{"--bin", "0"}, 2},
        {{"--window", "1,2,3"}, 2},
        {{"--filter", "2"}, 2},       // needs a wheel
        {{"--wait-temperature"}, 2},  // needs --cool
        {{"--out", "a%s.fits"}, 2},   // only %d
        {{"--camera", "nothing"}, 1},
        {{"--mode", "Turbo"}, 1},
    };
    for (const Case& c : cases) {
        RunResult r = run_program("zeb-host", c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
        // Every failure must name the program in its message.
        EXPECT_NE(r.err.find("zeb-host: "), std::string::npos);
    }
}

}  // namespace
