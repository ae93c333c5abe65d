// zeb expose and zeb cool, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/process.h"
#include "support/simulation_for_programs.h"
#include "support/temp_dir.h"

namespace {

// Each test gets its own machine settings, simulation and temporary directory. files_in_dir lets a
// test require that a refused or failed run left no file of any name behind.
class ZebExpose : public ::testing::Test {
protected:
    // Counts every entry directly inside the temp dir, files and directories alike, without
    // descending.
    size_t files_in_dir() const
    {
        return size_t(std::distance(std::filesystem::directory_iterator(dir.path()),
                                    std::filesystem::directory_iterator()));
    }

    MachineSettings settings;
    SimulationForPrograms simulation;
    TempDir dir;
};

// What a wrong command line is told, before any device is touched.
TEST_F(ZebExpose, AWrongCommandLineSaysWhatIsWrong)
{
    // Only a path: no case here creates it.
    const std::string out = dir.file("m31.fits");
    // Each case holds only the core of the message. The loop adds "zeb: " before it and " (see zeb
    // CMD --help)" after it. The "/./m31.fits" case shows that --out and --preview are compared as
    // paths, not as strings. "-1" and "1s" get the same refusal.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"expose"}, "which camera?"},
        {{"expose", "zebcam0", "--out", out}, "how long? give --time SECONDS"},
        {{"expose", "zebcam0", "--time", "1"}, "where to? give --out FILE.fits"},
        {{"expose", "zebcam0", "--time", "-1", "--out", out},
         "--time -1: expected seconds, from 0 to 2147483"},
        {{"expose", "zebcam0", "--time", "1s", "--out", out},
         "--time 1s: expected seconds, from 0 to 2147483"},
        {{"expose", "zebcam0", "--out", out, "--time"}, "--time needs a value"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--bin", "0"},
         "--bin 0: expected a bin factor from 1 to 255"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--area", "1,2,3"},
         "--area 1,2,3: expected X0,Y0,X1,Y1 (four whole numbers)"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--area", "1,2,3,4,5"},
         "--area 1,2,3,4,5: expected X0,Y0,X1,Y1 (four whole numbers)"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--area", "10,10,5,20"},
         "--area 10,10,5,20: expected 0 <= X0 < X1 and 0 <= Y0 < Y1"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--dark", "--flat"},
         "choose one of --dark, --bias and --flat"},
        {{"expose", "zebcam0", "--bias", "--time", "2", "--out", out},
         "a bias frame takes no exposure time (leave --time out)"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--count", "0"},
         "--count 0: expected a number of images from 1 to 100000"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--temp", "cold"},
         "--temp cold: expected degrees from -100 to 100"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--preview", out},
         "--out and --preview name the same file"},
        {{"expose", "zebcam0", "--time", "1", "--out", dir.path().string() + "/./m31.fits",
          "--preview", out},
         "--out and --preview name the same file"},
        {{"expose", "zebcam0", "zebcam1", "--time", "1", "--out", out},
         "unexpected argument zebcam1"},
        {{"expose", "zebcam0", "--time", "1", "--out", out, "--fast"},
         "unexpected argument --fast"},
        {{"cool"}, "which camera?"},
        {{"cool", "zebcam0", "--wait"},
         "--wait needs --set: the camera does not tell its set point"},
        {{"cool", "zebcam0", "--set", "freezing"},
         "--set freezing: expected degrees from -100 to 100"},
        {{"cool", "zebcam0", "--set", "-10", "--timeout", "-1"},
         "--timeout -1: expected seconds, at least 0"},
        {{"cool", "zebcam0", "--set"}, "--set needs a value"},
    };
    // Every case must exit with 2 and print nothing on standard output. The help hint uses
    // args[0], the command name.
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        // For args {"expose"} and "which camera?" this expects "zeb: which camera? (see zeb expose
        // --help)\n".
        EXPECT_EQ(r.err, "zeb: " + c.err + " (see zeb " + c.args[0] + " --help)\n");
        EXPECT_EQ(r.out, "");
    }
    // Checked once after all cases: none of the runs may have written into the directory.
    EXPECT_EQ(files_in_dir(), 0u);
}

// Mistakes found from what the camera tells, before it exposes.
TEST_F(ZebExpose, AnAreaTheSensorCannotGiveIsRefused)
{
    // These command lines pass every check of their own. The errors come only from the geometry
    // the camera reports, yet they still exit with 2 and carry no help hint.
    const std::string out = dir.file("m31.fits");
    struct Case {
        std::vector<std::string> extra;
        std::string err;
    } cases[] = {
        {{"--area", "0,0,3000,10"},
         "zeb: --area reaches beyond the sensor, whose array is (0, 0)-(2267, 1510)\n"},
        {{"--area", "0,0,3,3", "--bin", "4"}, "zeb: the area holds no whole 4 x 4 pixel\n"},
    };
    // For 0,0,3,3 with --bin 4 the area is 3 pixels wide and high, and 3 / 4 gives 0 whole binned
    // pixels, so it is refused.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"expose", "zebcam0", "--time", "1", "--out", out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = run_program("zeb", args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(files_in_dir(), 0u);
}

// A camera that reports no geometry: no area was given, so none is wrong.
TEST_F(ZebExpose, ACameraWithoutAVisibleAreaSaysSo)
{
    // The test describes its own single camera, whose array and visible area are all zero.
    simulation.describe(R"({"usb": [{"name": "zebcam0", "product_id": 10,
        "release": "0x0220", "camera": {"hwrev": "0x0201", "array": [0, 0],
        "visible": [0, 0, 0, 0]}}]})");
    RunResult r =
        run_program("zeb", {"expose", "zebcam0", "--time", "1", "--out", dir.file("a.fits")});
    // Status 1: the fault lies with the camera, not with the command line.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zeb: zebcam0: the camera reports no visible area\n");
    EXPECT_EQ(files_in_dir(), 0u);
}

// All of these command lines are accepted, so they fail with 1 and print nothing on standard
// output. A preview path in a missing directory is reported with the system's error text, and no
// FITS file is left behind either.
TEST_F(ZebExpose, FailuresBeforeTheExposureSayWhatWentWrong)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"expose", "zebcam7", "--time", "1", "--out", dir.file("a.fits")},
         "zeb: cannot open zebcam7 in domain 0x0102: -19 (no such device)\n"},
        {{"expose", "zebcam0", "--time", "1", "--out", dir.file("no/such/dir/a.fits")},
         "zeb: cannot write " + dir.file("no/such/dir/a.fits") + ": No such file or directory\n"},
        {{"expose", "zebcam0", "--time", "1", "--out", dir.file("a.fits"), "--preview",
          dir.file("no/such/dir/a.png")},
         "zeb: cannot write " + dir.file("no/such/dir/a.png") + ": No such file or directory\n"},
        {{"cool", "zebcam7"}, "zeb: cannot open zebcam7 in domain 0x0102: -19 (no such device)\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(files_in_dir(), 0u);
}

// A camera whose firmware takes no set point (the library answers one with
// success and sends nothing) is refused one, instead of waiting for a
// temperature that never comes.
TEST_F(ZebExpose, ACameraThatTakesNoSetPointIsRefusedOne)
{
    // The one message shared by the three refused cases.
    const std::string refused =
        "zeb: zebpro0 cannot take a set point: its firmware or hardware "
        "revision does not let the library set the cooler\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"cool", "zebpro0", "--set", "-10", "--wait", "--timeout", "2"}, 1, refused},
        {{"cool", "zebpro0", "--set", "-10"}, 1, refused},
        {{"expose", "zebpro0", "--bias", "--temp", "-10", "--out", dir.file("a.fits")}, 1, refused},
        {{"cool", "zebpro1", "--set", "-10"}, 0, ""},  // firmware 0x0210 takes it
    };
    // Only the zebpro1 case succeeds. The expose case is a bias frame, which takes no --time, so
    // the refusal comes from --temp alone.
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, c.err);
        // Output is checked only for refused runs; a successful cool may print its report.
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
    // Neither the refusals nor the expose case may write a file.
    EXPECT_EQ(files_in_dir(), 0u);
}

// An exposure keeps the camera from other programs until its image is
// down (the device lock): another program waits for it instead of
// reprogramming it in the middle.
TEST_F(ZebExpose, AnExposureKeepsTheCameraFromOthers)
{
    // The background process's output and error streams go to these files, to be read once it has
    // ended.
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    // Started in the background with a 3 second exposure, so the test can probe the camera's lock
    // while it exposes.
    Process expose(
        "zeb", {"expose", "zebcam0", "--time", "3", "--bin", "4", "--out", dir.file("m13.fits")},
        out, err);
    ASSERT_TRUE(expose.started());
    // Another process tries the lock again and again while the exposure
    // runs (each try gives up soon): in the 3 s the exposure takes, the
    // tries meet it held.
    bool held = false;
    // The probes stop at the first one that finds the lock held, after 200 probes, or once
    // m13.fits exists, since by then the image is down and the lock may be free. This test reads
    // status 6 from lock_holder as "held".
    for (int i = 0; i < 200 && !held && !std::filesystem::exists(dir.file("m13.fits")); ++i)
        held = run_program("lock_holder", {"default", "zebcam0", "probe"}).status == 6;
    EXPECT_TRUE(held) << "the camera was free during the exposure";
    // wait gives the exit status. On failure the error file's text is shown.
    EXPECT_EQ(expose.wait(), 0) << read_file(err);
    EXPECT_EQ(read_file(err), "");
    // With --bin 4 the image must be reported as 546 x 368 pixels.
    EXPECT_NE(read_file(out).find("m13.fits: 546 x 368 pixels"), std::string::npos)
        << read_file(out);
}

TEST_F(ZebExpose, HelpAnswersTheQuestions)
{
    // The first line is fixed exactly; after it, each listed phrase only has to appear somewhere
    // in the text.
    RunResult r = run_program("zeb", {"help", "expose"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Usage: zeb expose DEVICE --time SECONDS --out FILE.fits [OPTIONS]");
    // What a user asks: how files are numbered, what the area means, what
    // is in the header, what happens on failure.
    for (const char* answer : {"FILE-001.fits", "unbinned", "DATE-OBS", "BZERO 32768",
                               "renamed when complete", "130", "--preview"})
        EXPECT_NE(r.out.find(answer), std::string::npos) << answer;
    // The same check reached through "cool --help" rather than "help cool".
    r = run_program("zeb", {"cool", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "Usage: zeb cool DEVICE [--set C] [--wait] [--within C] [--timeout SECONDS]");
    // The expose line is matched whole, up to its newline; the cool line only by its start.
    r = run_program("zeb", {"--help"});
    EXPECT_NE(r.out.find("  expose take images and write them as FITS files\n"), std::string::npos);
    EXPECT_NE(r.out.find("  cool   show and set"), std::string::npos);
}

}  // namespace
