// The zeb command line, run as a user runs it.
#include <gtest/gtest.h>

#include <string>

#include "support/environment.h"
#include "support/process.h"
#include "support/simulation_for_programs.h"
#include "support/temp_dir.h"

namespace {

class ZebTool : public ::testing::Test {
protected:
    MachineSettings settings;  // none: product-2 cameras report their own areas
    SimulationForPrograms simulation;
    TempDir dir;
};

TEST_F(ZebTool, ListShowsTheSimulatedDevices)
{
    // With no describe call the fixture's default simulation is listed: nine devices in six
    // domains. The NAME column is as wide as the longest name plus two spaces. Here that name is
    // \\?\COM1, eight characters, so the column is ten wide.
    RunResult r = run_program("zeb", {"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "DOMAIN  NAME      MODEL\n"
              "0x0101  ccdpar0   KAF-0260C0-2\n"
              "0x0102  zebpro0   ZP-1600\n"
              "0x0102  zebpro1   ZP-0400\n"
              "0x0102  zebcam0   ZC-3200\n"
              "0x0202  zebfil0   Filter Wheel (7 position)\n"
              "0x0202  zebfil1   ZFW-10 Filter Wheel\n"
              "0x0203  \\\\?\\COM1  ZFW-5 Filter Wheel\n"
              "0x0302  zebfoc0   ZFC-60 Focuser\n"
              "0x0303  \\\\?\\COM2  ZEB Focuser\n"
              "9 devices\n");
    // A run that succeeds writes nothing to stderr.
    EXPECT_EQ(r.err, "");
    // A domain can be given by name. parallel-camera is 0x0101, as the usage error below spells
    // out. The column then narrows to nine for ccdpar0's seven characters, and the count line
    // reads "1 device" in the singular.
    r = run_program("zeb", {"list", "--domain", "parallel-camera"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "DOMAIN  NAME     MODEL\n"
              "0x0101  ccdpar0  KAF-0260C0-2\n"
              "1 device\n");
}

TEST_F(ZebTool, ListByPortNamesCamerasBySerialNumber)
{
    // With --by-port only the USB cameras appear, under domain 0x8102, named by serial number
    // rather than device name. ZC10-0001 (zebcam0) comes before the two ZP02 cameras, so the order
    // differs from the plain list.
    RunResult r = run_program("zeb", {"list", "--by-port"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "DOMAIN  NAME       MODEL\n"
              "0x8102  ZC10-0001  ZC-3200\n"
              "0x8102  ZP02-0001  ZP-1600\n"
              "0x8102  ZP02-0002  ZP-0400\n"
              "3 devices\n");
}

TEST_F(ZebTool, ListWithNothingAttached)
{
    // The description stands for the whole simulated system: with only an empty usb array, the
    // parallel and serial devices of the default set are gone too. An empty list is no error and
    // exits 0.
    simulation.describe(R"({"usb": []})");
    RunResult r = run_program("zeb", {"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No devices found.\n");
}

TEST_F(ZebTool, InfoShowsWhatACameraTellsAboutItself)
{
    // No --domain is given, so zebcam0 is looked for in 0x0102. Sizes are corner differences:
    // 2230-46 = 2184 and 1506-34 = 1472. The Sensor line and the named modes appear for this
    // product-10 camera.
    RunResult r = run_program("zeb", {"info", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Device        zebcam0 (domain 0x0102)\n"
              "Opened        \\\\.\\zebcam0\n"
              "Model         ZC-3200\n"
              "Sensor        KAF-3200ME\n"
              "Serial        ZC10-0001\n"
              "Product id    10\n"
              "Serial number 1001\n"
              "Firmware      0x0220\n"
              "Hardware      0x0201\n"
              "Array         (0, 0)-(2267, 1510)  2267 x 1510 pixels\n"
              "Visible       (46, 34)-(2230, 1506)  2184 x 1472 pixels\n"
              "Pixel size    6.8 x 6.8 microns\n"
              "Capabilities  video, TDI, background flush, end exposure, software trigger, set "
              "point\n"
              "Camera modes  0: Normal, 1: Fast Readout, 2: Low Noise\n");
}

TEST_F(ZebTool, InfoShowsAParallelPortCamera)
{
    // A parallel port's name needs no domain.
    for (const auto& args : {std::vector<std::string>{"info", "ccdpar0"},
                             std::vector<std::string>{"info", "CCDPAR0", "--domain", "0x0101"}}) {
        // The name is matched regardless of case (CCDPAR0 opens too), and the Device and Opened
        // lines echo it as typed. Visible 524-12 = 512 by 516-4 = 512.
        RunResult r = run_program("zeb", args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Device        " + args[1] +
                             " (domain 0x0101)\n"
                             "Opened        \\\\.\\" +
                             args[1] +
                             "\n"
                             "Model         KAF-0260C0-2\n"
                             "Serial        none\n"
                             "Product id    0\n"
                             "Serial number 3001\n"
                             "Firmware      0x0003\n"
                             "Hardware      0x0002\n"
                             "Array         (0, 0)-(534, 520)  534 x 520 pixels\n"
                             "Visible       (12, 4)-(524, 516)  512 x 512 pixels\n"
                             "Pixel size    20 x 20 microns\n"
                             "Capabilities  set point\n"
                             "Camera modes  0: Default Mode\n");
    }
    // Asked as a USB camera, it is not one.
    RunResult r = run_program("zeb", {"info", "ccdpar0", "--domain", "usb-camera"});
    // The same parallel camera, asked for in the USB camera domain, is refused with a nonzero
    // status.
    EXPECT_NE(r.status, 0);
}

TEST_F(ZebTool, InfoFindsACameraBySerialNumber)
{
    // A serial number alone is enough to find the camera without --domain.
    RunResult r = run_program("zeb", {"info", "ZP02-0001"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Model         ZP-1600\n"), std::string::npos) << r.out;
    // 1550-14 = 1536 by 1028-4 = 1024.
    EXPECT_NE(r.out.find("Visible       (14, 4)-(1550, 1028)  1536 x 1024 pixels\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Capabilities  none\n"), std::string::npos);
    EXPECT_NE(r.out.find("Camera modes  0: Default Mode\n"), std::string::npos);
    // The opened path is a USB device path carrying pid_0002 and the serial number. Only its start
    // is checked.
    EXPECT_NE(r.out.find("Opened        \\\\?\\usb#vid_c0ec&pid_0002#ZP02-0001#{"),
              std::string::npos);
    EXPECT_EQ(r.out.find("Sensor"), std::string::npos) << "product 2 names itself only once";
}

// What the camera reports and what its firmware adds, in words.
TEST_F(ZebTool, InfoNamesTheCapabilities)
{
    // Each case gives a product id, a firmware release, the capability mask the camera reports,
    // and the capability line expected. Every case expects "set point". Video follows mask bit
    // 0x00010000 on product 10. TDI and flush come with release 0x0110. End exposure and software
    // trigger come with 0x0120. The 0xFF000000 bits and any mask on product 2 add nothing.
    struct Case {
        int product;
        const char* release;
        const char* reported;
        const char* line;
    } cases[] = {
        {10, "0x0100", "0", "Capabilities  set point\n"},
        {10, "0x0100", "0x00010000", "Capabilities  video, set point\n"},
        {10, "0x0110", "0", "Capabilities  TDI, background flush, set point\n"},
        {10, "0x0120", "0",
         "Capabilities  TDI, background flush, end exposure, software trigger, set point\n"},
        {10, "0x0100", "0xFF000000", "Capabilities  set point\n"},
        {2, "0x0210", "0x00010003", "Capabilities  set point\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.release) + " " + c.reported);
        const std::string camera =
            std::string(R"("camera": {"hwrev": "0x0201", "capabilities": ")") + c.reported +
            R"(", "array": [10, 10], "visible": [0, 0, 10, 10]})";
        // Each case replaces the simulation with a single USB camera named zebcam0, so the cases
        // do not see one another's devices.
        simulation.describe(R"({"usb": [{"name": "zebcam0", "product_id": )" +
                            std::to_string(c.product) + R"(, "release": ")" + c.release + "\", " +
                            camera + "}]}");
        RunResult r = run_program("zeb", {"info", "zebcam0"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Only the capability line is checked; the rest of the output depends on fields this
        // description leaves out.
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

// The modes a camera names, numbered from 0; cameras without modes of their
// own have "Default Mode" only.
TEST_F(ZebTool, InfoListsTheCameraModes)
{
    // Product 2, and product 10 at release 0x0100, print only Default Mode. Product 10 at 0x0150
    // with no modes field names three modes. A modes array replaces those three, and an empty
    // array is reported as error -22.
    struct Case {
        int product;
        const char* release;
        const char* camera;
        const char* line;
    } cases[] = {
        {2, "0x0210", "", "Camera modes  0: Default Mode\n"},
        {10, "0x0100", "", "Camera modes  0: Default Mode\n"},
        {10, "0x0150", "", "Camera modes  0: Normal, 1: Fast Readout, 2: Low Noise\n"},
        {10, "0x0150", R"(, "modes": ["Only"])", "Camera modes  0: Only\n"},
        {10, "0x0150", R"(, "modes": [])",
         "Camera modes  not reported: -22 (invalid argument, or not served by this device)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.release) + c.camera);
        // c.camera is spliced into the camera object after its array, so an empty string leaves
        // the camera's own modes.
        simulation.describe(R"({"usb": [{"name": "zebcam0", "product_id": )" +
                            std::to_string(c.product) + R"(, "release": ")" + c.release +
                            R"(", "camera": {"hwrev": "0x0201", "array": [10, 10])" + c.camera +
                            "}}]}");
        RunResult r = run_program("zeb", {"info", "zebcam0"});
        // Even a mode list that cannot be read leaves info exiting 0.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

// A camera that stops answering part way through the list: what it named,
// then why the list ends there.
TEST_F(ZebTool, InfoSaysWhyTheModeListEnded)
{
    // The open reads three replies, the first mode name a fourth.
    simulation.describe(R"({"usb": [{"name": "zebcam0", "product_id": 10,
        "release": "0x0150", "camera": {"hwrev": "0x0201", "modes": ["A", "B"]},
        "faults": [{"on": "bulk_in", "after": 4, "count": 0, "mute": true}]}]})");
    // The fault mutes bulk-in replies after four have been read, so mode A comes back and the read
    // for B gets no answer.
    RunResult r = run_program("zeb", {"info", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The list shows what was read and then the error that ended it. Only the text up to the
    // error's explanation is compared.
    EXPECT_NE(r.out.find("Camera modes  0: A, then -5 ("), std::string::npos) << r.out;
}

// The capabilities come from the library, not from its log: a log file that
// cannot be written changes nothing.
TEST_F(ZebTool, InfoDoesNotDependOnTheLog)
{
    // The log path lies in a directory that does not exist, so the log cannot be opened. Info must
    // still succeed and print the same capabilities.
    RunResult r = run_program("zeb", {"--log", dir.file("no/such/dir/zeb.log"), "info", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(
                  "Capabilities  video, TDI, background flush, end exposure, software trigger, set "
                  "point\n"),
              std::string::npos)
        << r.out;
}

TEST_F(ZebTool, FailuresSayWhatWentWrong)
{
    // Failures that reach a device exit 1. Mistakes on the command line (no device, bad or
    // valueless --domain, an unknown command, no command at all) exit 2.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"info", "zebcam7"},
         1,
         "zeb: cannot open zebcam7 in domain 0x0102: -19 (no such device)\n"},
        {{"info", "zebcam0", "--domain", "0x0402"},
         1,
         "zeb: cannot open zebcam0 in domain 0x0402: -22 (invalid argument, or not served by this "
         "device)\n"},
        {{"info"}, 2, "zeb: which device? (see zeb info --help)\n"},
        {{"list", "--domain", "sideways"},
         2,
         "zeb: --domain sideways: not a domain (see zeb list --help)\n"
         "Domains: usb-camera (0x0102), parallel-camera (0x0101), usb-wheel (0x0202),\n"
         "serial-wheel (0x0203), usb-focuser (0x0302), serial-focuser (0x0303),\n"
         "usb-camera-by-port (0x8102), or any domain number.\n"},
        {{"info", "zebcam0", "--domain"}, 2, "zeb: --domain needs a value (see zeb info --help)\n"},
        {{"frobnicate"}, 2, "zeb: no command frobnicate (see zeb --help)\n"},
        {{}, 2, ""},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty err in a case means only that some message was written; the exact usage text
        // for no arguments is not pinned down.
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_NE(r.err, "");
        }
        // Nothing goes to stdout on any failure.
        EXPECT_EQ(r.out, "");
    }
}

// Without --domain, info looks for a device where its name says; every
// name zeb list prints opens.
TEST_F(ZebTool, InfoFindsEveryListedDevice)
{
    const struct {
        const char* name;
        const char* domain;
        const char* model;
    } cases[] = {
        {"zebfil0", "0x0202", "Filter Wheel (7 position)"},
        {"zebfoc0", "0x0302", "ZFC-60 Focuser"},
        {"\\\\?\\COM1", "0x0203", "ZFW-5 Filter Wheel"},
        {"\\\\?\\COM2", "0x0303", "ZEB Focuser"},
        {"COM2", "0x0303", "ZEB Focuser"},
        {"zebcam0", "0x0102", "ZC-3200"},
        {"ccdpar0", "0x0101", "KAF-0260C0-2"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", {"info", c.name});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // Everything before "Opened" must be exactly the Device line, so its domain is checked in
        // full.
        EXPECT_EQ(r.out.substr(0, r.out.find("Opened")),
                  std::string("Device        ") + c.name + " (domain " + c.domain + ")\n");
        EXPECT_NE(r.out.find(std::string("Model         ") + c.model + "\n"), std::string::npos)
            << r.out;
    }
}

// A device asked for as what it is not says what it is.
TEST_F(ZebTool, ADeviceOfAnotherKindSaysWhatItIs)
{
    // The wheel, cool and focus commands each expect one kind of device. A device of another kind
    // is refused with exit 1 and named for what it is. A name that does not exist gets the
    // ordinary open error, in the domain its name implies.
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"wheel", "zebcam0"}, "zeb: zebcam0 is a camera, not a filter wheel\n"},
        {{"wheel", "COM2"}, "zeb: COM2 is a focuser, not a filter wheel\n"},
        {{"cool", "zebfoc0"}, "zeb: zebfoc0 is a focuser, not a camera\n"},
        {{"focus", "zebfoc9"}, "zeb: cannot open zebfoc9 in domain 0x0302: -19 (no such device)\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// Another process that holds a device (its lock) until the test lets go.
class DeviceHeld {
public:
    // Members start in declaration order: ready_, then release_, then holder_. So the ++count in
    // ready_'s initializer runs before release_ reads count, and holder_ starts with both paths
    // already built.
    DeviceHeld(const TempDir& dir, const std::string& device)
        : ready_(dir.file(device + std::to_string(++count) + ".held")),
          release_(dir.file(device + std::to_string(count) + ".release")),
          holder_("lock_holder", {"default", device, "hold-until", ready_, release_})
    {
    }
    // Releasing here means the holder does not outlive a test that stopped early on a failed
    // ASSERT.
    ~DeviceHeld() { release(); }
    // True once the holder has started and written its ready file, the sign that it now holds the
    // device.
    bool holding() { return holder_.started() && wait_for_file(ready_, 20000); }
    // Lets go; true once the holder has ended well.
    bool release()
    {
        // A second call, such as the destructor after an explicit release, writes nothing and does
        // not wait on the process again.
        if (released_)
            return true;
        released_ = true;
        // The release file is the holder's cue to let go; the exit status of 0 tells the caller it
        // did so without error.
        write_file(release_, "go");
        return holder_.wait() == 0;
    }

private:
    // Shared by every holder in the test process and never reset. The two zebcam0 holders in one
    // directory below therefore get different files, such as zebcam01.held and zebcam02.held.
    static inline int count = 0;  // each holder its own files
    std::string ready_, release_;
    Process holder_;
    bool released_ = false;
};

// The open error zeb prints when a wait for a held device ends, whether by --wait running out or
// by Ctrl-C.
const char busy[] = "-16 (the device is held by another program; the wait for it was given up)";

// A device another process holds: zeb says so after a moment, and --wait
// gives up with the reason and exit 1.
TEST_F(ZebTool, ADeviceInUseIsWaitedForAndGivenUp)
{
    // Two holder processes keep zebcam0 and zebfil0 held for every case below.
    DeviceHeld camera(dir, "zebcam0"), wheel(dir, "zebfil0");
    ASSERT_TRUE(camera.holding());
    ASSERT_TRUE(wheel.holding());
    // With --wait, the notice also names the limit as it was typed, such as "0.5".
    auto waiting = [](const char* device, const char* limit) {
        return std::string("zeb: ") + device +
               " is in use by another process; waiting for it (Ctrl-C to stop; giving up after " +
               limit + " s)\n";
    };
    const struct {
        std::vector<std::string> args;
        std::string err;
        std::string out;
    } cases[] = {
        {{"--wait", "1", "info", "zebcam0"},
         waiting("zebcam0", "1") + "zeb: cannot open zebcam0 in domain 0x0102: " + busy + "\n",
         ""},
        {{"--wait", "0.5", "wheel", "zebfil0", "--slot", "2"},
         waiting("zebfil0", "0.5") + "zeb: cannot open zebfil0 in domain 0x0202: " + busy + "\n",
         ""},
        {{"--wait", "0.5", "list", "--domain", "usb-camera"},
         waiting("zebcam0", "0.5") + "zeb: devices in use by another process are not listed\n",
         "DOMAIN  NAME     MODEL\n"
         "0x0102  zebpro0  ZP-1600\n"
         "0x0102  zebpro1  ZP-0400\n"
         "2 devices\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        // Every case exits 1; c.args[2] is the command, shown when one fails.
        EXPECT_EQ(r.status, 1) << c.args[2];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
    }
    // A --wait value that is not a number of seconds is a usage error with exit 2, reported before
    // any device is tried.
    RunResult r = run_program("zeb", {"--wait", "soon", "info", "zebcam0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zeb: --wait soon: expected seconds, from 0 to 1000000\n");
    // The explicit releases check that each holder exited 0; the destructors then do nothing.
    EXPECT_TRUE(camera.release());
    EXPECT_TRUE(wheel.release());
}

// Without --wait, zeb waits for as long as the device is held, says so, and
// goes on when it is free; Ctrl-C ends the wait with exit 130.
TEST_F(ZebTool, ADeviceInUseIsWaitedForUntilFree)
{
    // Without --wait the notice has no limit clause.
    const std::string said =
        "zeb: zebcam0 is in use by another process; waiting for it (Ctrl-C to stop)\n";
    {
        // This block's holder is released and destroyed before the second half holds zebcam0
        // again.
        DeviceHeld camera(dir, "zebcam0");
        ASSERT_TRUE(camera.holding());
        const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
        // zeb's output goes to files so the test can watch stderr while zeb is still waiting.
        Process zeb("zeb", {"info", "zebcam0"}, out, err);
        ASSERT_TRUE(zeb.started());
        // The device is released only after the notice appears, so zeb is certain to have been
        // waiting when it is freed.
        ASSERT_TRUE(wait_for_text(err, said, 30000)) << read_file(err);
        EXPECT_TRUE(camera.release());
        EXPECT_EQ(zeb.wait(), 0);
        // The notice is printed once and nothing else is written to stderr once the device is
        // free.
        EXPECT_EQ(unix_lines(read_file(err)), said);
        EXPECT_NE(unix_lines(read_file(out)).find("Model         ZC-3200\n"), std::string::npos);
    }
#ifdef _WIN32
    // Only the Ctrl-C half is skipped; the half above has already run.
    GTEST_SKIP() << "no Ctrl-C for one process of the test";
#else
    DeviceHeld camera(dir, "zebcam0");
    ASSERT_TRUE(camera.holding());
    const std::string out = dir.file("out2.txt"), err = dir.file("err2.txt");
    Process zeb("zeb", {"info", "zebcam0"}, out, err);
    ASSERT_TRUE(zeb.started());
    ASSERT_TRUE(wait_for_text(err, said, 30000)) << read_file(err);
    EXPECT_TRUE(zeb.interrupt());
    // An interrupted wait exits 130 and prints the same busy error as a --wait that runs out, with
    // nothing on stdout.
    EXPECT_EQ(zeb.wait(), 130);
    EXPECT_EQ(read_file(err), said + "zeb: cannot open zebcam0 in domain 0x0102: " + busy + "\n");
    EXPECT_EQ(read_file(out), "");
#endif
}

TEST_F(ZebTool, HelpAnswersForEveryCommand)
{
    // --help, help, COMMAND --help, COMMAND -h and help COMMAND each exit 0. Only the usage line
    // before the first newline is compared.
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"--help"}, "Usage: zeb [--log FILE] [--wait SECONDS] COMMAND [ARGUMENTS]"},
        {{"help"}, "Usage: zeb [--log FILE] [--wait SECONDS] COMMAND [ARGUMENTS]"},
        {{"list", "--help"}, "Usage: zeb list [--by-port] [--domain DOMAIN]"},
        {{"help", "info"}, "Usage: zeb info DEVICE [--domain DOMAIN]"},
        {{"info", "-h"}, "Usage: zeb info DEVICE [--domain DOMAIN]"},
    };
    for (const auto& c : cases) {
        RunResult r = run_program("zeb", c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line);
    }
    RunResult r = run_program("zeb", {"--help"});
    // The general help mentions both the ZEB_SIM=default setting and the exit status 130.
    EXPECT_NE(r.out.find("ZEB_SIM=default"), std::string::npos);
    EXPECT_NE(r.out.find("130 when interrupted"), std::string::npos) << r.out;
}

TEST_F(ZebTool, LogOptionKeepsTheLibraryLog)
{
    const std::string log = dir.file("zeb.log");
    // --log comes before the command, as in the usage line above.
    RunResult r = run_program("zeb", {"--log", log, "info", "zebcam0"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = read_file(log);
    // Lines are matched from ">:" onward, past whatever prefix each log line has. The closing line
    // shows the device is closed before zeb exits.
    EXPECT_NE(text.find(">: Device has following capabilities:\n"), std::string::npos);
    EXPECT_NE(text.find(">: Closing device index: 0 \n"), std::string::npos);
    // Keeping the log changes nothing on stdout.
    EXPECT_NE(r.out.find("Capabilities  video, TDI"), std::string::npos);
}

}  // namespace
